/*
 * Blends or separates the transparency of pictures, and gathers alpha while a picture loads.
 * PixelAt reduces a 1-, 8- or 24-bit pixel to one colour and one alpha; RowOverChecks blends that
 * pair, while StraightRgba stores its two halves apart. HideClearColours and MarkClearPixels share
 * the cut at alpha 128, so the alpha plane must stay unchanged between the two calls. AlphaRows
 * remembers a single value for the rows so far and turns to a real plane once a row breaks the
 * pattern.
 */
#include "kit/alpha.h"

#include <algorithm>
#include <cstring>

#include "kit/pixelrows.h"

namespace velk::kit {
namespace {

// One-bit rows keep the leftmost pixel in the highest bit: x = 10 reads bit 5 of row[1].
int IndexAt(const uint8_t* row, int x, int bpp) { return bpp == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The colour of pixel x as stored (through the palette) and its alpha, the transparent index clear.
void PixelAt(const imgdes& image, const uint8_t* row, const uint8_t* alpha, int x, Rgb* c, unsigned* a) {
  if (image.bpp == 24) {
    *c = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    *a = alpha ? alpha[x] : 255;
    return;
  }
  const int index = IndexAt(row, x, image.bpp);
  *c = image.palette[index];
  *a = image.bpp == 8 && index == image.transparent ? 0 : alpha ? alpha[x] : 255;
}

}  // namespace

bool HasTransparency(const imgdes& image) {
  if (!image.ibuff) return false;
  if (image.alpha) return true;
  // The range check must come before the cast, which would turn -1 into 255 and match real pixels.
  if (image.bpp != 8 || image.transparent < 0 || image.transparent > 255) return false;
  const auto t = static_cast<uint8_t>(image.transparent);
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* row = image.Row(y);
    if (std::find(row, row + image.width, t) != row + image.width) return true;
  }
  return false;
}

void RowOverChecks(const imgdes& image, int y, int square, uint8_t* rgb) {
  const uint8_t* row = image.Row(y);
  const uint8_t* alpha = image.alpha ? image.AlphaRow(y) : nullptr;
  const bool overBlack = alpha && image.alphaOverBlack;
  for (int x = 0; x < image.width; ++x, rgb += 3) {
    Rgb c;
    unsigned a;
    PixelAt(image, row, alpha, x, &c, &a);
    if (a == 255) {
      rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
      continue;
    }
    const Rgb& k = CheckAt(x, y, square);
    const unsigned behind = 255 - a;
    if (overBlack) {  // the colour already holds its share: the check adds its own
      // White at alpha 128 is stored as 128; the light check adds (204 * 127 + 127) / 255 = 102,
      // giving 230, the same as blending straight white below. The cap stops a stored colour
      // brighter than its alpha allows from wrapping round.
      rgb[0] = static_cast<uint8_t>(std::min(255u, c.r + (k.r * behind + 127) / 255));
      rgb[1] = static_cast<uint8_t>(std::min(255u, c.g + (k.g * behind + 127) / 255));
      rgb[2] = static_cast<uint8_t>(std::min(255u, c.b + (k.b * behind + 127) / 255));
    } else {
      rgb[0] = static_cast<uint8_t>((c.r * a + k.r * behind + 127) / 255);
      rgb[1] = static_cast<uint8_t>((c.g * a + k.g * behind + 127) / 255);
      rgb[2] = static_cast<uint8_t>((c.b * a + k.b * behind + 127) / 255);
    }
  }
}

int ExpandOverChecks(const imgdes& source, imgdes* target, int square) {
  // CheckAt divides by `square`, so zero has to be refused here.
  if (!source.ibuff || !target || !target->ibuff || target->bpp != 24 || square <= 0 ||
      source.width != target->width || source.length != target->length ||
      (source.bpp != 1 && source.bpp != 8 && source.bpp != 24))
    return kBadSize;
  for (int y = 0; y < source.length; ++y) RowOverChecks(source, y, square, target->Row(y));
  target->colors = 0;
  return kOk;
}

int StraightRgba(const imgdes& source, imgdes* target) {
  if (!source.ibuff || !target || !target->ibuff || target->bpp != 24 || source.width != target->width ||
      source.length != target->length || (source.bpp != 1 && source.bpp != 8 && source.bpp != 24))
    return kBadSize;
  // The loop writes through AlphaRow, so the plane must exist first; on failure no pixel has been
  // written.
  int rc = ReserveAlpha(target);
  if (rc != kOk) return rc;
  const bool overBlack = source.alpha && source.alphaOverBlack;
  for (int y = 0; y < source.length; ++y) {
    const uint8_t* row = source.Row(y);
    const uint8_t* alpha = source.alpha ? source.AlphaRow(y) : nullptr;
    uint8_t* out = target->Row(y);
    uint8_t* outAlpha = target->AlphaRow(y);
    for (int x = 0; x < source.width; ++x, out += 3) {
      Rgb c;
      unsigned a;
      PixelAt(source, row, alpha, x, &c, &a);
      // At alpha 255 both forms are equal. Otherwise a stored 100 at alpha 128 becomes (25500 +
      // 64) / 128 = 199, and results above 255 are capped.
      if (overBlack && a != 255) {
        // Back from the colour laid over black: c * 255 / a, rounded (nothing to recover at 0).
        auto straight = [a](unsigned v) { return a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a); };
        c = {static_cast<uint8_t>(straight(c.r)), static_cast<uint8_t>(straight(c.g)),
             static_cast<uint8_t>(straight(c.b))};
      }
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      outAlpha[x] = static_cast<uint8_t>(a);
    }
  }
  target->colors = 0;
  // The colours are straight now; a flag left set would make RowOverChecks add the check to them
  // unscaled.
  target->alphaOverBlack = false;
  return kOk;
}

void HideClearColours(imgdes* rgba) {
  if (!rgba || !rgba->alpha || rgba->bpp != 24) return;
  const uint8_t* shown = nullptr;  // the last visible pixel
  // The search stops at the first visible pixel in row order, whose colour serves the hidden
  // pixels ahead of it.
  for (int y = 0; y < rgba->length && !shown; ++y)
    for (int x = 0; x < rgba->width && !shown; ++x)
      if (rgba->AlphaRow(y)[x] >= 128) shown = rgba->Row(y) + 3 * x;
  if (!shown) return;
  // The colour carries over row ends. With alphas 0, 200, 50, 200, colours A, B, C, D become B, B,
  // B, D.
  uint8_t last[3] = {shown[0], shown[1], shown[2]};
  for (int y = 0; y < rgba->length; ++y) {
    uint8_t* p = rgba->Row(y);
    const uint8_t* a = rgba->AlphaRow(y);
    for (int x = 0; x < rgba->width; ++x, p += 3) {
      if (a[x] >= 128)
        last[0] = p[0], last[1] = p[1], last[2] = p[2];
      else
        p[0] = last[0], p[1] = last[1], p[2] = last[2];
    }
  }
}

void MarkClearPixels(const imgdes& rgba, imgdes* reduced) {
  if (!rgba.alpha || !reduced || reduced->bpp != 8 || reduced->width != rgba.width ||
      reduced->length != rgba.length)
    return;
  // With 16 colours the clear index is 16 and the count becomes 17. The upper bound keeps the
  // index within a byte.
  const int index = std::clamp(reduced->colors, 1, 255);
  for (int y = 0; y < rgba.length; ++y) {
    const uint8_t* a = rgba.AlphaRow(y);
    uint8_t* out = reduced->Row(y);
    for (int x = 0; x < rgba.width; ++x)
      if (a[x] < 128) out[x] = static_cast<uint8_t>(index);
  }
  reduced->palette[index] = Rgb{};
  reduced->colors = index + 1;
  reduced->transparent = index;
}

bool AlphaRows::PutFourthBytes(int y, const uint8_t* pixels) {
  const size_t width = static_cast<size_t>(image_->width);
  // Before the first row there is no value to compare with, and once a plane exists each row must
  // be stored, so both cases go on to Put.
  if (!image_->alpha && uniform_ >= 0) {
    if (FourthBytesAre(pixels, width, static_cast<uint8_t>(uniform_))) return true;
  }
  row_.resize(width);
  for (size_t x = 0; x < width; ++x) row_[x] = pixels[4 * x + 3];
  return Put(y, row_.data());
}

bool AlphaRows::Put(int y, const uint8_t* alpha) {
  const int width = image_->width;
  if (!image_->alpha) {
    const uint8_t first = alpha[0];
    const bool same = std::all_of(alpha, alpha + width, [first](uint8_t a) { return a == first; });
    const bool opaqueValue = first == 255 || (zeroIsOpaque_ && first == 0);
    // Rows must also agree with each other: a row of 0 after rows of 255 needs a plane, even when
    // `zeroIsOpaque_` is set.
    if (same && opaqueValue && (uniform_ < 0 || uniform_ == first)) {
      uniform_ = first;
      return true;
    }
    // Needed after all: the rows before were all of one value.
    if (ReserveAlpha(image_) != kOk) return false;
    // A positive value here can only be 255. The whole plane is filled because rows may come in
    // any order and nothing records which ones were seen; rows still to come overwrite their part.
    if (uniform_ > 0)
      std::memset(image_->alpha, uniform_, static_cast<size_t>(width) * static_cast<size_t>(image_->length));
  }
  std::memcpy(image_->AlphaRow(y), alpha, static_cast<size_t>(width));
  return true;
}

}  // namespace velk::kit
