#include "kit/codec_table.h"

#include <array>
#include <string>

namespace velk::kit {
namespace {

constexpr std::array<Codec, 6> kCodecs = {{
    {kBmp, "bmp", {}, 'b', 30000, true, bmpinfo, loadbmp,
     [](const char* name, imgdes* image, int) { return savebmp(name, image, 0); },
     SaveDepths::kPaletteOnly, kBadBmp, "%s is an invalid BMP file.", nullptr,
     {kBadBmp, kBadBmpData}, "%s is an invalid BMP file.", nullptr},
    {kGif, "gif", {}, 'g', 60000, false, gifinfo, loadgif,
     [](const char* name, imgdes* image, int) { return savegif(name, image); },
     SaveDepths::kPaletteOnly, kBadGif, "%s is an invalid GIF file.", nullptr,
     {kBadGif, 0}, "%s is an invalid GIF file.", nullptr},
    {kJpg, "jpg", {"jpeg", "jpe"}, 'j', 65500, false, jpeginfo, loadjpg,
     [](const char* name, imgdes* image, int quality) { return savejpg(name, image, quality); },
     SaveDepths::kAsLoaded, kBadJpeg, "%s is an invalid JPG file.", nullptr,
     {kBadJpeg, 0}, "%s is an invalid JPG file.", nullptr},
    {kPcx, "pcx", {}, 'p', 47000, false, pcxinfo, loadpcx,
     [](const char* name, imgdes* image, int) { return savepcx(name, image); },
     SaveDepths::kPaletteOnly, kBadPcx, "%s is an invalid PCX file.", nullptr,
     {kBadPcx, 0}, "%s is an invalid PCX file.", nullptr},
    {kTga, "tga", {}, 0, 30000, true, tgainfo, loadtga,
     [](const char* name, imgdes* image, int) { return savetga(name, image, 0); },
     SaveDepths::kTrueColourOnly, kBadTga, "%s is an invalid TGA file.", nullptr,
     {kBadTga, 0}, "%s is an invalid TGA file.",
     "Can't convert %s to Targa format since it is not 24 bit color."},
    {kTif, "tif", {"tiff"}, 't', 27000, true, tiffinfo, loadtif,
     [](const char* name, imgdes* image, int) { return savetif(name, image, 0); },
     SaveDepths::kAsLoaded, kBadTiff, "%s is an invalid TIFF file.",
     "There is not enough memory to load %s.", {kBadTiff, 0}, "%s is an invalid TIFF file.", nullptr},
}};

constexpr bool RowsInTypeOrder() {
  for (size_t i = 0; i < kCodecs.size(); ++i)
    if (kCodecs[i].type != static_cast<int>(i)) return false;
  return true;
}
static_assert(RowsInTypeOrder(), "a codec's row is its type number");

bool SameLetters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const Codec> Codecs() { return kCodecs; }

const Codec* FindCodec(int type) {
  if (type >= 0 && type < static_cast<int>(kCodecs.size())) return &kCodecs[static_cast<size_t>(type)];
  return nullptr;
}

const Codec& CodecOf(int type) {
  const Codec* codec = FindCodec(type);
  return codec ? *codec : kCodecs[0];
}

bool HasExtension(const Codec& codec, std::string_view extension) {
  if (SameLetters(extension, codec.extension)) return true;
  for (const char* other : codec.otherExtensions)
    if (other && SameLetters(extension, other)) return true;
  return false;
}

const char* KnownTypesText() {
  static const std::string text = [] {
    std::string t;
    for (size_t i = 0; i < kCodecs.size(); ++i) {
      if (i > 0) t += i + 1 == kCodecs.size() ? " or " : ", ";
      for (const char* p = kCodecs[i].extension; *p; ++p)
        t += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    }
    return t;
  }();
  return text.c_str();
}

const char* UnknownTypeText() {
  static const std::string text = std::string("%s is not a ") + KnownTypesText() + " file.";
  return text.c_str();
}

int16_t TypeOfWord(std::string_view word) {
  for (const Codec& c : kCodecs)
    if (HasExtension(c, word) || (word.size() == 1 && c.typeLetter && SameLetters(word, std::string_view(&c.typeLetter, 1))))
      return c.type;
  return kNoType;
}

int16_t FileTypeOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kNoType;
  const std::string_view extension = name.substr(dot + 1);
  for (const Codec& c : kCodecs)
    if (HasExtension(c, extension)) return c.type;
  return kNoType;
}

}  // namespace velk::kit
