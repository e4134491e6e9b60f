/*
 * Keeps one constant row per graphic format and finds a row by type number or by extension. Both
 * lookups end in the same fallback row when nothing matches, so callers get a valid reference and
 * no error. The rows are never modified and live as long as the program, so spans and references
 * to them stay valid.
 */
#include "kit/codec_table.h"

#include <array>

namespace velk::kit {
namespace {

// Values are positional and must follow the field order of Codec. The captureless lambdas give
// savers with different parameters one signature; only JPEG passes quality on.
constexpr std::array<Codec, 6> kCodecs = {{
    {kBmp, "bmp", 'b', 0, false, 30000, true, bmpinfo, loadbmp,
     [](const char* name, imgdes* image, int) { return savebmp(name, image, 0); },
     SaveDepths::kPaletteOnly, kBadBmp, "%s is an invalid BMP file.", nullptr,
     {kBadBmp, kBadBmpData}, "%s is an invalid BMP file.", nullptr},
    {kGif, "gif", 'g', 0, false, 60000, false, gifinfo, loadgif,
     [](const char* name, imgdes* image, int) { return savegif(name, image); },
     SaveDepths::kPaletteOnly, kBadGif, "%s is an invalid GIF file.", nullptr,
     {kBadGif, 0}, "%s is an invalid GIF file.", nullptr},
    {kJpg, "jpg", 'j', 0, false, 65500, false, jpeginfo, loadjpg,
     [](const char* name, imgdes* image, int quality) { return savejpg(name, image, quality); },
     SaveDepths::kAsLoaded, kBadJpeg, "%s is an invalid JPG file.", nullptr,
     {kBadJpeg, 0}, "%s is an invalid JPG file.", nullptr},
    {kPcx, "pcx", 'p', 0, false, 47000, false, pcxinfo, loadpcx,
     [](const char* name, imgdes* image, int) { return savepcx(name, image); },
     SaveDepths::kPaletteOnly, kBadPcx, "%s is an invalid PCX file.", nullptr,
     {kBadPcx, 0}, "%s is an invalid PCX file.", nullptr},
    {kTga, "tga", 'a', 2, false, 30000, true, tgainfo, loadtga,
     [](const char* name, imgdes* image, int) { return savetga(name, image, 0); },
     SaveDepths::kTrueColourOnly, kBadTga, "%s is an invalid TGA file.", nullptr,
     {kBadTga, 0}, "%s is an invalid TGA file.",
     "Can't convert %s to Targa format since it is not 24 bit color."},
    {kTif, "tif", 0, 0, true, 27000, true, tiffinfo, loadtif,
     [](const char* name, imgdes* image, int) { return savetif(name, image, 0); },
     SaveDepths::kAsLoaded, kBadTiff, "%s is an invalid TIFF file.",
     "There is not enough memory to load %s.", {kBadTiff, 0}, "%s is an invalid TIFF file.", nullptr},
}};

constexpr bool RowsInTypeOrder() {
  for (size_t i = 0; i < kCodecs.size(); ++i)
    if (kCodecs[i].type != static_cast<int>(i)) return false;
  return true;
}
// CodecOf indexes by type without searching, so a misplaced row must stop the build.
static_assert(RowsInTypeOrder(), "a codec's row is its type number");

const Codec& Fallback() {
  for (const Codec& c : kCodecs)
    if (c.fallback) return c;
  // Reached only if no row is marked as fallback.
  return kCodecs.back();
}

}  // namespace

std::span<const Codec> Codecs() { return kCodecs; }

const Codec& CodecOf(int type) {
  // Negative numbers are rejected before the cast, which would turn -1 into a huge index.
  if (type >= 0 && type < static_cast<int>(kCodecs.size())) return kCodecs[static_cast<size_t>(type)];
  return Fallback();
}

// Matching is case-sensitive. "tga" matches no first letter, then its third letter 'a' selects
// TGA; "tif" fails both passes and falls back, as does an empty string.
const Codec& CodecOfExtension(const char* extension) {
  for (const Codec& c : kCodecs)
    if (c.letter && c.letterPosition == 0 && extension[0] == c.letter) return c;
  // A third letter only counts when the extension has three letters.
  if (extension[0] && extension[1])
    for (const Codec& c : kCodecs)
      if (c.letter && c.letterPosition == 2 && extension[2] == c.letter) return c;
  return Fallback();
}

}  // namespace velk::kit
