/*
 * Maps pixel depths and copies a 1- or 8-bit picture into a wider one, keeping the indices and
 * palette for 8 bits and looking up each colour for 24.
 */
#include "kit/depth.h"

#include <algorithm>
#include <iterator>

namespace velk::kit {

int HoldingDepth(int reportedBpp) {
  if (reportedBpp <= 0) return 0;
  return reportedBpp == 1 ? 1 : reportedBpp <= 8 ? 8 : 24;
}

int WiderDepth(int bpp) { return bpp == 1 ? 8 : bpp == 8 ? 24 : 0; }

int ExpandDepth(const imgdes& source, imgdes* target) {
  if (!source.ibuff || !target || !target->ibuff || source.width != target->width ||
      source.length != target->length || (source.bpp != 1 && source.bpp != 8) ||
      (target->bpp != 8 && target->bpp != 24) || target->bpp <= source.bpp)
    return kBadSize;
  const int width = source.width;
  for (int y = 0; y < source.length; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = target->Row(y);
    for (int x = 0; x < width; ++x) {
      // A 1-bit row packs eight pixels a byte, leftmost in the top bit: x = 10 reads byte 1
      // shifted right by 5.
      const int index = source.bpp == 8 ? in[x] : (in[x >> 3] >> (7 - (x & 7))) & 1;
      if (target->bpp == 8) {
        out[x] = static_cast<uint8_t>(index);
      } else {
        const Rgb& c = source.palette[index];
        out[3 * x] = c.r, out[3 * x + 1] = c.g, out[3 * x + 2] = c.b;
      }
    }
  }
  if (target->bpp == 8) {
    std::copy(std::begin(source.palette), std::end(source.palette), target->palette);
    // At least two, since a 1-bit pixel can give index 1 whatever count the source carries.
    target->colors = std::max(source.colors, 2);
  } else {
    target->colors = 0;
  }
  return kOk;
}

}  // namespace velk::kit
