// Pictures brought to a depth a target format can hold, without loss: 1 bit to an 8-bit palette,
// 1 or 8 bits to 24-bit true colour through the palette.
#pragma once

#include "kit/image.h"

namespace velk::kit {

// The depth the kit holds a file in from the bits per pixel its header reports: 1 stays 1, 2 to 8
// become 8 (palette indices), anything wider 24 (true colour). 0 for a depth of 0 or less.
int HoldingDepth(int reportedBpp);

// The next depth up that holds `bpp` without loss: 1 -> 8, 8 -> 24; 0 when there is none.
int WiderDepth(int bpp);

// Writes `source` into `target`, of the same size and a wider depth (8 or 24). 0, or kBadSize when
// the sizes do not match or the target is not wider.
int ExpandDepth(const imgdes& source, imgdes* target);

}  // namespace velk::kit
