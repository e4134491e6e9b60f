// Shared by the kit's own loaders: matching a file's kind of pixels with the depth of the image it
// is loaded into, and storing rows and palettes into an image.
#pragma once

#include <cstdint>
#include <cstring>

#include "kit/image.h"

namespace velk::kit {

enum class FilePixels { kOneBit, kIndexed, kTrueColour };

// 0 when `image` can take a file of that size and kind: a 1-bit file loads into 1 or 8 bits, palette
// indices into 8 bits, true colour into 24 bits. -1 when the size differs (or is zero), -26 when the
// depth cannot hold the file.
inline int CheckLoadTarget(const imgdes* image, uint32_t width, uint32_t height, FilePixels pixels) {
  if (!image || !image->ibuff || width == 0 || height == 0) return kBadSize;
  if (static_cast<uint32_t>(image->width) != width || static_cast<uint32_t>(image->length) != height)
    return kBadSize;
  if (image->bytesPerRow < RowBytes(image->width, image->bpp)) return kBadSize;
  switch (image->bpp) {
    case 1: return pixels == FilePixels::kOneBit ? kOk : kBadDepth;
    case 8: return pixels == FilePixels::kTrueColour ? kBadDepth : kOk;
    case 24: return pixels == FilePixels::kTrueColour ? kOk : kBadDepth;
    default: return kBadDepth;
  }
}

// Stores one row of palette indices, one a byte; a 1-bit image keeps the low bit of each.
inline void StoreIndexRow(imgdes* image, int y, const uint8_t* indices) {
  uint8_t* row = image->Row(y);
  if (image->bpp == 8) {
    std::memcpy(row, indices, static_cast<size_t>(image->width));
    return;
  }
  size_t bytes = RowBytes(image->width, 1);
  std::memset(row, 0, bytes);
  for (int x = 0; x < image->width; ++x)
    if (indices[x] & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// Stores one row of packed 1-bit pixels (leftmost in the high bit) into a 1- or 8-bit image.
inline void StoreBitRow(imgdes* image, int y, const uint8_t* bits) {
  uint8_t* row = image->Row(y);
  int width = image->width;
  if (image->bpp == 1) {
    size_t bytes = RowBytes(width, 1);
    std::memcpy(row, bits, bytes);
    if (width & 7) row[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width & 7));
    return;
  }
  for (int x = 0; x < width; ++x) row[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
}

// The palette of an image: `count` entries, the rest black.
inline void SetPalette(imgdes* image, const Rgb* entries, int count) {
  for (int i = 0; i < 256; ++i) image->palette[i] = i < count ? entries[i] : Rgb{};
  image->colors = count;
}

inline void SetGreyPalette(imgdes* image) {
  for (int i = 0; i < 256; ++i) {
    uint8_t v = static_cast<uint8_t>(i);
    image->palette[i] = {v, v, v};
  }
  image->colors = 256;
}

inline void SetTrueColour(imgdes* image) { image->colors = 0; }

// Three-byte pixels with the first and third byte exchanged (blue-green-red to red-green-blue and
// back); `in` and `out` are the same or do not overlap.
void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels);
// Four-byte blue-green-red-x pixels to three-byte red-green-blue.
void QuadsToRgb(const uint8_t* in, uint8_t* out, size_t pixels);
// Whether the fourth byte of every four-byte pixel is `value`.
bool FourthBytesAre(const uint8_t* in, size_t pixels, uint8_t value);
// QuadsToRgb, telling in the same pass whether every pixel's fourth byte is `value`.
bool QuadsToRgbFourthBytesAre(const uint8_t* in, uint8_t* out, size_t pixels, uint8_t value);

}  // namespace velk::kit
