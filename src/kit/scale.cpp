/*
 * Resizes a picture in memory into a target buffer that the caller has already allocated, copying
 * the palette across first. At 24 bits it averages boxes: the column spans are worked out once,
 * then each target row sums its source rows and divides by the number of pixels summed. Other
 * depths take one source pixel for each target pixel, because a mean of palette indices would mean
 * nothing.
 */
#include "kit/scale.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace velk::kit {
namespace {

// The source span [first, last) that target position i of n covers, of `size` in all.
void Span(int i, int size, int n, int* first, int* last) {
  *first = static_cast<int>(int64_t{i} * size / n);
  *last = std::max(*first + 1, static_cast<int>(int64_t{i + 1} * size / n));
}

uint8_t Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

int ScaleImage(const imgdes& source, imgdes* target) {
  if (!source.ibuff || !target || !target->ibuff || source.bpp != target->bpp || source.width <= 0 ||
      source.length <= 0 || target->width <= 0 || target->length <= 0)
    return kBadSize;
  std::copy(std::begin(source.palette), std::end(source.palette), target->palette);
  target->colors = source.colors;
  const int tw = target->width, th = target->length;
  if (source.bpp == 24) {
    // The column spans are the same for every row. Ten pixels shrunk to four give [0,2), [2,5),
    // [5,7) and [7,10).
    std::vector<int> x0(static_cast<size_t>(tw)), x1(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x) Span(x, source.width, tw, &x0[static_cast<size_t>(x)], &x1[static_cast<size_t>(x)]);
    std::vector<uint32_t> sum(static_cast<size_t>(tw) * 3);
    for (int y = 0; y < th; ++y) {
      int y0, y1;
      Span(y, source.length, th, &y0, &y1);
      std::fill(sum.begin(), sum.end(), 0);
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* in = source.Row(sy);
        for (int x = 0; x < tw; ++x) {
          uint32_t* s = &sum[static_cast<size_t>(x) * 3];
          for (int sx = x0[static_cast<size_t>(x)]; sx < x1[static_cast<size_t>(x)]; ++sx)
            s[0] += in[3 * sx], s[1] += in[3 * sx + 1], s[2] += in[3 * sx + 2];
        }
      }
      uint8_t* out = target->Row(y);
      for (int x = 0; x < tw; ++x) {
        const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1[static_cast<size_t>(x)] - x0[static_cast<size_t>(x)]));
        // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives (7 + 2) / 4 =
        // 2.
        for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>((sum[static_cast<size_t>(x) * 3 + c] + n / 2) / n);
      }
    }
    return kOk;
  }
  for (int y = 0; y < th; ++y) {
    const uint8_t* in = source.Row(static_cast<int>((int64_t{2 * y + 1} * source.length) / (2 * th)));
    uint8_t* out = target->Row(y);
    // The loop below only sets bits, so the row has to start at zero.
    if (source.bpp == 1) std::fill(out, out + target->bytesPerRow, 0);
    for (int x = 0; x < tw; ++x) {
      // Of ten pixels shrunk to four, this takes 1, 3, 6 and 8.
      const int sx = static_cast<int>((int64_t{2 * x + 1} * source.width) / (2 * tw));
      if (source.bpp == 8) out[x] = in[sx];
      else if (Bit(in, sx)) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  return kOk;
}

}  // namespace velk::kit
