/*
 * Turns stored pictures upright by walking the upright pixels in order and fetching each from the
 * stored position that a per-orientation mapping gives. Byte-sized pixels go through one routine
 * that reduces the mapping to a start offset and two pointer steps, while 1-bit pictures compute a
 * position for every pixel. Whole images, packed RGB buffers and alpha planes all end in these
 * loops, the alpha plane by being dressed up as an 8-bit image. The EXIF reader is separate and
 * only yields the number that the others take. Nothing is kept between calls, and source and
 * destination must be different buffers.
 */
#include "kit/orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace velk::kit {
namespace {

// Where the upright pixel (X, Y) comes from in a stored picture of w x h:
// x = xFromX * X + xFromY * Y + (xFlipped ? w - 1 : 0), and the same for y.
struct Mapping {
  // In each pair exactly one factor is nonzero, 1 or -1. A flip flag is set exactly where that
  // factor is -1, which keeps the result within 0 to w - 1 or h - 1.
  int xFromX, xFromY, yFromX, yFromY;
  bool xFlipped, yFlipped;
};

// For 6, x = Y and y = h - 1 - X: in a stored 3 x 2 picture, upright (0, 0) comes from stored (0,
// 1), the bottom left corner.
Mapping MappingOf(int orientation) {
  switch (orientation) {
    case 2: return {-1, 0, 0, 1, true, false};
    case 3: return {-1, 0, 0, -1, true, true};
    case 4: return {1, 0, 0, -1, false, true};
    case 5: return {0, 1, 1, 0, false, false};
    case 6: return {0, 1, -1, 0, false, true};
    case 7: return {0, -1, -1, 0, true, true};
    case 8: return {0, -1, 1, 0, true, false};
    default: return {1, 0, 0, 1, false, false};
  }
}

// Upright rows are made in blocks of this many rows and columns, so that a quarter turn reads the
// stored picture a few cache lines at a time rather than one byte of every row.
constexpr int kBlock = 64;

// Pixels of `bytes` bytes each (1 or 3), between two buffers of the given row strides.
void OrientPixels(const uint8_t* in, size_t inStride, int inWidth, int inHeight, uint8_t* out,
                  size_t outStride, int outWidth, int outHeight, int bytes, int orientation) {
  const Mapping m = MappingOf(orientation);
  const ptrdiff_t pixel = bytes, stride = static_cast<ptrdiff_t>(inStride);
  const ptrdiff_t stepX = m.xFromX * pixel + m.yFromX * stride;  // one upright column to the right
  const ptrdiff_t stepY = m.xFromY * pixel + m.yFromY * stride;  // one upright row down
  // Offset of the stored pixel that becomes upright (0, 0). With orientation 6, 3 x 2 pixels of 3
  // bytes and a stride of 12, origin is 12, stepX -12 and stepY 3, so upright (1, 0) reads offset
  // 0. The steps are signed because they may run backwards.
  const ptrdiff_t origin = (m.xFlipped ? (inWidth - 1) * pixel : 0) + (m.yFlipped ? (inHeight - 1) * stride : 0);
  for (int y0 = 0; y0 < outHeight; y0 += kBlock)
    for (int x0 = 0; x0 < outWidth; x0 += kBlock) {
      const int y1 = std::min(outHeight, y0 + kBlock), x1 = std::min(outWidth, x0 + kBlock);
      for (int y = y0; y < y1; ++y) {
        uint8_t* dst = out + static_cast<size_t>(y) * outStride + static_cast<size_t>(x0) * bytes;
        const uint8_t* src = in + origin + y * stepY + x0 * stepX;
        if (bytes == 1) {
          for (int x = x0; x < x1; ++x, src += stepX) *dst++ = *src;
        } else {
          for (int x = x0; x < x1; ++x, src += stepX, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
      }
    }
}

void OrientBits(const imgdes& stored, int orientation, imgdes* upright) {
  const Mapping m = MappingOf(orientation);
  const int w = stored.width, h = stored.length;
  for (int y = 0; y < upright->length; ++y) {
    uint8_t* dst = upright->Row(y);
    // The loop below only sets bits, so the row has to start out as zeros.
    std::memset(dst, 0, upright->bytesPerRow);
    for (int x = 0; x < upright->width; ++x) {
      int sx = m.xFromX * x + m.xFromY * y + (m.xFlipped ? w - 1 : 0);
      int sy = m.yFromX * x + m.yFromY * y + (m.yFlipped ? h - 1 : 0);
      // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
      if ((stored.Row(sy)[sx >> 3] >> (7 - (sx & 7))) & 1) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

uint16_t Read16(const uint8_t* p, bool big) {
  return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Read32(const uint8_t* p, bool big) {
  // Widened before shifting, so that a top byte of 0x80 or more does not run into the sign bit of
  // an int.
  return big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
             : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

}  // namespace

int ValidOrientation(long orientation) { return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1; }

bool SwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

int ExifOrientation(Bytes app1) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  // The 8 extra bytes are the TIFF header, so the reads up to the directory offset need no further
  // check.
  if (app1.size() < sizeof kExif + 8 || std::memcmp(app1.data(), kExif, sizeof kExif) != 0) return 1;
  Bytes tiff = app1.subspan(sizeof kExif);
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else return 1;
  if (Read16(tiff.data() + 2, big) != 42) return 1;
  const uint64_t directory = Read32(tiff.data() + 4, big);
  // The offset is compared with the size before it is subtracted, since the unsigned difference
  // would otherwise wrap.
  if (directory < 8 || directory > tiff.size() || tiff.size() - directory < 2) return 1;
  // A count larger than the block holds is read only as far as the block goes.
  const uint64_t entries = std::min<uint64_t>(Read16(tiff.data() + directory, big), (tiff.size() - directory - 2) / 12);
  // Only whole 12-byte entries are visited: 40 TIFF bytes with the directory at 8 have room for 2.
  // The first Orientation entry decides, even if it is malformed.
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* entry = tiff.data() + directory + 2 + 12 * i;
    if (Read16(entry, big) != 0x0112) continue;
    const uint16_t type = Read16(entry + 2, big);
    if (Read32(entry + 4, big) != 1) return 1;  // one value, held in the entry itself
    // A SHORT fills the first two bytes of the four-byte value field in either byte order.
    if (type == 3) return ValidOrientation(Read16(entry + 8, big));  // SHORT
    if (type == 4) return ValidOrientation(static_cast<long>(Read32(entry + 8, big)));  // LONG
    return 1;
  }
  return 1;
}

int OrientImage(const imgdes& stored, int orientation, imgdes* upright) {
  orientation = ValidOrientation(orientation);
  const bool swap = SwapsAxes(orientation);
  // The loops do no bounds checks of their own and rely on these sizes matching.
  if (!stored.ibuff || !upright || !upright->ibuff || stored.bpp != upright->bpp ||
      upright->width != (swap ? stored.length : stored.width) ||
      upright->length != (swap ? stored.width : stored.length))
    return kBadSize;
  std::copy(std::begin(stored.palette), std::end(stored.palette), upright->palette);
  upright->colors = stored.colors;
  if (stored.bpp == 1) {
    OrientBits(stored, orientation, upright);
  } else if (stored.bpp == 8 || stored.bpp == 24) {
    OrientPixels(stored.ibuff, stored.bytesPerRow, stored.width, stored.length, upright->ibuff, upright->bytesPerRow,
                 upright->width, upright->length, stored.bpp / 8, orientation);
  } else {
    return kBadSize;
  }
  return kOk;
}

// Rows are taken as packed, width * 3 bytes with no padding, so the turned picture needs a buffer
// of the same size.
void OrientRgb(std::vector<uint8_t>* rgb, int* width, int* height, int orientation) {
  orientation = ValidOrientation(orientation);
  if (orientation == 1) return;
  const int w = *width, h = *height;
  const bool swap = SwapsAxes(orientation);
  const int ow = swap ? h : w, oh = swap ? w : h;
  std::vector<uint8_t> out(rgb->size());
  OrientPixels(rgb->data(), static_cast<size_t>(w) * 3, w, h, out.data(), static_cast<size_t>(ow) * 3, ow, oh, 3,
               orientation);
  *rgb = std::move(out);
  *width = ow;
  *height = oh;
}

int OrientAlpha(const imgdes& stored, int orientation, imgdes* upright) {
  if (!stored.alpha || !upright) return kBadSize;
  int rc = ReserveAlpha(upright);
  if (rc != kOk) return rc;
  // The planes as 8-bit pictures of their own.
  imgdes from, to;
  from.ibuff = stored.alpha, from.width = stored.width, from.length = stored.length, from.bpp = 8;
  from.bytesPerRow = static_cast<size_t>(stored.width);
  to.ibuff = upright->alpha, to.width = upright->width, to.length = upright->length, to.bpp = 8;
  to.bytesPerRow = static_cast<size_t>(upright->width);
  rc = OrientImage(from, orientation, &to);
  upright->alphaOverBlack = stored.alphaOverBlack;
  // A size mismatch only shows up after the plane was reserved, so it is given back here.
  if (rc != kOk) FreeAlpha(upright);
  return rc;
}

}  // namespace velk::kit
