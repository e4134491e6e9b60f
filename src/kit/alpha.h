// Transparency: pictures shown over a neutral check pattern, and the straight colours and alpha a
// writer of a format with transparency takes.
//
// A picture is transparent where its alpha plane is below 255, or (an 8-bit picture) where its
// pixels are its transparent palette index. Colours under an alpha plane are either as stored or
// already laid over black (`imgdes::alphaOverBlack`); both are shown and written alike.
#pragma once

#include <cstdint>

#include "kit/image.h"

namespace velk::kit {

// The two greys of the check pattern that transparent pixels are shown over.
constexpr Rgb kCheckLight{204, 204, 204}, kCheckDark{153, 153, 153};
// The check colour at (x, y) for squares of `square` pixels.
inline const Rgb& CheckAt(int x, int y, int square) { return ((x / square + y / square) & 1) ? kCheckDark : kCheckLight; }

// Whether any pixel of the picture shows what is behind it (an alpha below 255, or the transparent
// index of an 8-bit picture in use).
bool HasTransparency(const imgdes& image);

// Row `y` of the picture as red, green, blue, its transparent and partly transparent pixels
// blended over the check pattern of `square` pixels; `rgb` holds width x 3 bytes.
void RowOverChecks(const imgdes& image, int y, int square, uint8_t* rgb);

// Writes the picture (1, 8 or 24 bits, with transparency) into the 24-bit `target` of its size,
// over the check pattern of `square` pixels. 0, or kBadSize.
int ExpandOverChecks(const imgdes& source, imgdes* target, int square);

// Writes the picture into the 24-bit `target` of its size as straight colours (not laid over
// black) with an alpha plane, reserved for the target: what the writers of formats with
// transparency take. 0, kNoMemory, or kBadSize.
int StraightRgba(const imgdes& source, imgdes* target);

// Before a picture with an alpha plane is reduced to a palette with one transparent index: the
// pixels below half alpha, which become that index, are given the colour of the visible pixel
// before them, so that they take no share of the palette.
void HideClearColours(imgdes* rgba);
// After: the pixels of `rgba` below half alpha become the `reduced` picture's transparent index,
// the entry after its colours. `reduced` has at most 255 colours.
void MarkClearPixels(const imgdes& rgba, imgdes* reduced);

// The alpha of pixel x of row y (255 for a picture without transparency).
inline uint8_t AlphaAt(const imgdes& image, int x, int y) {
  return image.alpha ? image.AlphaRow(y)[x] : 255;
}

}  // namespace velk::kit
