// The fuzz check of the PNG and WebP readers (libpng, libwebp): on any bytes the information step
// and the loader must never crash, hang or touch memory outside their buffers, and a picture that
// loads is written again (PNG; WebP lossless) and must read back to the same colours and alpha (a
// picture with an alpha plane is written from its straight colours, as a conversion writes it).
#pragma once

#include <cstdint>
#include <vector>

#include "kit/alpha.h"
#include "kit/image.h"
#include "kit/memory_codecs.h"

namespace velk::kit {

struct LibraryCodec {
  int (*info)(Bytes head, uint64_t fileSize, FileInfo* info);
  int (*load)(Bytes file, imgdes* image);
  int (*encode)(const imgdes& image, std::vector<uint8_t>* out);
};

// The colour of pixel x of row y.
inline Rgb ColourAt(const imgdes& image, int x, int y) {
  const uint8_t* row = image.Row(y);
  if (image.bpp == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  return image.palette[image.bpp == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1];
}

// Loads as the program does: the header's size and depth, then the pixels. kOk or the code.
inline int FuzzLoad(const LibraryCodec& codec, Bytes file, imgdes* image) {
  FileInfo info;
  Bytes head = file.first(file.size() < kInfoHeadBytes ? file.size() : kInfoHeadBytes);
  int rc = codec.info(head, file.size(), &info);
  if (rc != kOk) return rc;
  // Keep each run small: pictures of more than 16 MB are not loaded.
  if (info.width <= 0 || info.length <= 0 || static_cast<uint64_t>(info.width) * info.length * 3 > (16ull << 20))
    return kBadSize;
  rc = cmallocimage(image, info.width, info.length, info.bpp);
  if (rc != kOk) return rc;
  rc = codec.load(file, image);
  if (rc != kOk) freeimage(image);
  return rc;
}

inline int FuzzLibraryCodec(const LibraryCodec& codec, const uint8_t* data, size_t size) {
  imgdes image;
  if (FuzzLoad(codec, Bytes(data, size), &image) != kOk) return 0;
  std::vector<uint8_t> again;
  imgdes straight;
  if (image.alpha) {
    if (cmallocimage(&straight, image.width, image.length, 24) != kOk || StraightRgba(image, &straight) != kOk)
      __builtin_trap();
  }
  const int written = codec.encode(image.alpha ? straight : image, &again);
  freeimage(&straight);
  if (written == kBadSize) {  // a size the format's writer does not take (WebP: 16,383 at most)
    freeimage(&image);
    return 0;
  }
  if (written != kOk) __builtin_trap();
  imgdes back;
  if (FuzzLoad(codec, again, &back) != kOk) __builtin_trap();
  for (int y = 0; y < image.length; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgb a = ColourAt(image, x, y), b = ColourAt(back, x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) __builtin_trap();
      if (AlphaAt(image, x, y) != AlphaAt(back, x, y)) __builtin_trap();
    }
  freeimage(&back);
  freeimage(&image);
  return 0;
}

}  // namespace velk::kit
