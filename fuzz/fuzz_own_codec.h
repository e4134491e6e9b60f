// The fuzz check shared by the kit's own readers (BMP, PCX, TGA): on any bytes the information step
// and the loader must never crash, hang or touch memory outside their buffers; what the
// information step refuses the loader must refuse too; and a picture that loads is written again
// by the format's writer (where it takes that depth) and must read back to the same pixels, and to
// the same alpha where the writer keeps it (TGA).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/memory_codecs.h"

namespace velk::kit {

struct OwnCodec {
  int (*info)(Bytes head, uint64_t fileSize, FileInfo* info);
  int (*load)(Bytes file, imgdes* image);
  int (*encode)(const imgdes& image, std::vector<uint8_t>* out);
  int (*holdingDepth)(int reportedBpp);  // the depth an image of the reported depth is loaded at
  bool (*writes)(int bpp);               // the depths the writer takes
};

inline int FuzzOwnCodec(const OwnCodec& codec, const uint8_t* data, size_t size) {
  Bytes file(data, size);
  FileInfo info;
  Bytes head = file.first(size < kInfoHeadBytes ? size : kInfoHeadBytes);
  if (codec.info(head, size, &info) != kOk) {
    imgdes probe;
    if (cmallocimage(&probe, 4, 4, 8) == kOk) {
      if (codec.load(file, &probe) == kOk) __builtin_trap();  // the loader must refuse it too
      freeimage(&probe);
    }
    return 0;
  }
  int depth = codec.holdingDepth(info.bpp);
  // Keep each run small: pictures of more than 16 MB are not loaded.
  if (depth == 0 || info.width <= 0 || info.length <= 0 ||
      static_cast<uint64_t>(info.width) * info.length * depth > (16ull << 23))
    return 0;
  imgdes image;
  if (cmallocimage(&image, info.width, info.length, depth) != kOk) return 0;
  if (codec.load(file, &image) == kOk && codec.writes(image.bpp)) {
    std::vector<uint8_t> again;
    if (codec.encode(image, &again) != kOk) __builtin_trap();
    imgdes back;
    if (cmallocimage(&back, image.width, image.length, image.bpp) != kOk) __builtin_trap();
    if (codec.load(again, &back) != kOk) __builtin_trap();
    if (std::memcmp(back.ibuff, image.ibuff, image.bytesPerRow * static_cast<size_t>(image.length)) != 0)
      __builtin_trap();
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.length);
    if (back.alpha && (!image.alpha || std::memcmp(back.alpha, image.alpha, pixels) != 0)) __builtin_trap();
    freeimage(&back);
  }
  freeimage(&image);
  return 0;
}

}  // namespace velk::kit
