// Transparency: pictures shown over a neutral check pattern, and the straight colours and alpha a
// writer of a format with transparency takes.
//
// A picture is transparent where its alpha plane is below 255, or (an 8-bit picture) where its
// pixels are its transparent palette index. Colours under an alpha plane are either as stored or
// already laid over black (`imgdes::alphaOverBlack`); both are shown and written alike.
#pragma once

#include <cstdint>
#include <vector>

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

// A loader's alpha, row by row in any order, into the image's alpha plane, which is reserved only
// when a row shows it is needed: while every row is opaque (255) everywhere, or, with
// `zeroIsOpaque`, 0 everywhere (a writer that left the byte unused), the picture stays opaque and
// costs no plane.
class AlphaRows {
 public:
  AlphaRows(imgdes* image, bool zeroIsOpaque) : image_(image), zeroIsOpaque_(zeroIsOpaque) {}
  // Row y's alpha, `image->width` bytes. False when the plane was needed and could not be reserved.
  bool Put(int y, const uint8_t* alpha);
  // Row y's alpha from the fourth byte of each of its 4-byte pixels (BMP, TGA); an opaque row is
  // only looked at.
  bool PutFourthBytes(int y, const uint8_t* pixels);
  // The one value every row had so far while there is no plane, or -1: a row of only this value
  // needs no Put.
  int Uniform() const { return image_->alpha ? -1 : uniform_; }
  // After the last row: a plane that is all opaque after all is released.
  void Finish() { KeepAlphaIfUsed(image_, zeroIsOpaque_); }

 private:
  imgdes* image_;
  bool zeroIsOpaque_;
  int uniform_ = -1;  // the one value of every row so far (-1: no row yet)
  std::vector<uint8_t> row_;
};

// The alpha of pixel x of row y (255 for a picture without transparency).
inline uint8_t AlphaAt(const imgdes& image, int x, int y) {
  return image.alpha ? image.AlphaRow(y)[x] : 255;
}

}  // namespace velk::kit
