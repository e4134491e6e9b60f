/*
 * Keeps one constant row per graphic format and finds a row's type by number, extension, command
 * word or leading bytes. A row's position is its type number, checked at compile time, so a lookup
 * by number is a plain index; the other lookups walk the rows in order and return the first match,
 * or kNoType. Extension and word lookups share one case-folding comparison, while content lookups
 * call each row's own signature test. The two message texts are built from the row labels on first
 * use and then kept. The rows are never written, so the functions can be called in any order.
 */
#include "kit/codec_table.h"

#include "kit/memory_codecs.h"
#include "kit/png_codec.h"
#include "kit/thumbnail.h"
#include "kit/webp_codec.h"

#include <algorithm>
#include <array>
#include <string>

namespace velk::kit {
namespace {

// Tests whether `bytes` stands in `head` from offset `at`. The size check runs first, so an empty
// or short head gives false before a byte is read.
bool Starts(Bytes head, std::string_view bytes, size_t at = 0) {
  // Plain char may be signed, and then \xFF would compare as -1 against 255 and never match; the
  // cast makes the JPEG and PNG signatures work on either kind of platform.
  return head.size() >= at + bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<long>(at),
                                                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}
bool BmpSignature(Bytes h) { return Starts(h, "BM"); }
bool GifSignature(Bytes h) { return Starts(h, "GIF87a") || Starts(h, "GIF89a"); }
bool JpegSignature(Bytes h) { return Starts(h, "\xFF\xD8\xFF"); }
// PCX: the maker byte, a known version, run-length coding and a known pixel size.
bool PcxSignature(Bytes h) {
  // The size check must stay first, since it guards the four reads after it. Versions 0, 2, 3, 4
  // and 5 pass.
  return h.size() >= 4 && h[0] == 0x0A && (h[1] <= 5 && h[1] != 1) && h[2] == 1 &&
         (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}
// The explicit length 4 matters: a view made from the bare literal ends at its first NUL, so
// "MM\0*" would shrink to "MM" and match any text that starts with those letters.
bool TiffSignature(Bytes h) { return Starts(h, std::string_view("II*\0", 4)) || Starts(h, std::string_view("MM\0*", 4)); }
bool PngSignature(Bytes h) { return Starts(h, "\x89PNG\r\n\x1A\n"); }
// RIFF also opens other kinds of file, so the tag at byte 8 decides. Bytes 4 to 7 hold a size that
// varies from file to file and are skipped; a match needs at least 12 bytes.
bool WebpSignature(Bytes h) { return Starts(h, "RIFF") && Starts(h, "WEBP", 8); }

// The initialisers must follow the order of Codec's fields. The lambdas give all savers one
// signature: those without a quality setting drop the third argument, and the BMP, TGA and TIF
// ones pass a fixed 0 as compression, so a quality of 80 can't arrive there as a compression mode.
// A chunkSize has to fit 16 bits, at most 65535.
constexpr std::array<Codec, 8> kCodecs = {{
    {.type = kBmp, .label = "BMP", .extension = "bmp", .otherExtensions = {}, .typeLetter = 'b',
     .chunkSize = 30000, .zeroRunsInArchive = true, .info = bmpinfo, .load = loadbmp,
     .save = [](const char* name, imgdes* image, int) { return savebmp(name, image, 0); }, .takesQuality = false,
     .saveDepths = SaveDepths::kPaletteOnly, .memoryInfo = BmpInfoFromBytes, .memoryLoad = LoadBmpFromBytes,
     .holdingDepth = BmpHoldingDepth, .thumbnail = DecodedThumbnail,
     .signature = BmpSignature,
     .infoBadCode = kBadBmp, .invalidText = "%s is an invalid BMP file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadBmp, kBadBmpData}, .loadInvalidText = "%s is an invalid BMP file.", .depthRefusedText = nullptr,
     .keepsTransparency = false, .takesTransparentIndex = false},
    {.type = kGif, .label = "GIF", .extension = "gif", .otherExtensions = {}, .typeLetter = 'g',
     .chunkSize = 60000, .zeroRunsInArchive = false, .info = gifinfo, .load = loadgif,
     .save = [](const char* name, imgdes* image, int) { return savegif(name, image); }, .takesQuality = false,
     .saveDepths = SaveDepths::kPaletteOnly, .memoryInfo = nullptr, .memoryLoad = nullptr,
     .holdingDepth = nullptr, .thumbnail = ThumbnailOfGif,
     .signature = GifSignature,
     .infoBadCode = kBadGif, .invalidText = "%s is an invalid GIF file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadGif, 0}, .loadInvalidText = "%s is an invalid GIF file.", .depthRefusedText = nullptr,
     .keepsTransparency = true, .takesTransparentIndex = true},
    {.type = kJpg, .label = "JPG", .extension = "jpg", .otherExtensions = {"jpeg", "jpe"}, .typeLetter = 'j',
     .chunkSize = 65500, .zeroRunsInArchive = false, .info = jpeginfo, .load = loadjpg,
     .save = [](const char* name, imgdes* image, int quality) { return savejpg(name, image, quality); },
     .takesQuality = true, .saveDepths = SaveDepths::kAsLoaded, .memoryInfo = nullptr, .memoryLoad = nullptr,
     .holdingDepth = nullptr, .thumbnail = ThumbnailOfJpeg,
     .signature = JpegSignature,
     .infoBadCode = kBadJpeg, .invalidText = "%s is an invalid JPG file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadJpeg, 0}, .loadInvalidText = "%s is an invalid JPG file.", .depthRefusedText = nullptr,
     .keepsTransparency = false, .takesTransparentIndex = false},
    {.type = kPcx, .label = "PCX", .extension = "pcx", .otherExtensions = {}, .typeLetter = 'p',
     .chunkSize = 47000, .zeroRunsInArchive = false, .info = pcxinfo, .load = loadpcx,
     .save = [](const char* name, imgdes* image, int) { return savepcx(name, image); }, .takesQuality = false,
     .saveDepths = SaveDepths::kPaletteOnly, .memoryInfo = PcxInfoFromBytes, .memoryLoad = LoadPcxFromBytes,
     .holdingDepth = nullptr, .thumbnail = DecodedThumbnail,
     .signature = PcxSignature,
     .infoBadCode = kBadPcx, .invalidText = "%s is an invalid PCX file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadPcx, 0}, .loadInvalidText = "%s is an invalid PCX file.", .depthRefusedText = nullptr,
     .keepsTransparency = false, .takesTransparentIndex = false},
    {.type = kTga, .label = "TGA", .extension = "tga", .otherExtensions = {}, .typeLetter = 0,
     .chunkSize = 30000, .zeroRunsInArchive = true, .info = tgainfo, .load = loadtga,
     .save = [](const char* name, imgdes* image, int) { return savetga(name, image, 0); }, .takesQuality = false,
     .saveDepths = SaveDepths::kTrueColourOnly, .memoryInfo = TgaInfoFromBytes, .memoryLoad = LoadTgaFromBytes,
     .holdingDepth = nullptr, .thumbnail = DecodedThumbnail,
     .signature = nullptr,
     .infoBadCode = kBadTga, .invalidText = "%s is an invalid TGA file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadTga, 0}, .loadInvalidText = "%s is an invalid TGA file.",
     .depthRefusedText = "Can't convert %s to Targa format since it is not 24 bit color.",
     .keepsTransparency = true, .takesTransparentIndex = false},
    {.type = kTif, .label = "TIF", .extension = "tif", .otherExtensions = {"tiff"}, .typeLetter = 't',
     .chunkSize = 27000, .zeroRunsInArchive = true, .info = tiffinfo, .load = loadtif,
     .save = [](const char* name, imgdes* image, int) { return savetif(name, image, 0); }, .takesQuality = false,
     .saveDepths = SaveDepths::kAsLoaded, .memoryInfo = nullptr, .memoryLoad = nullptr,
     .holdingDepth = nullptr, .thumbnail = ThumbnailOfTiff,
     .signature = TiffSignature,
     .infoBadCode = kBadTiff, .invalidText = "%s is an invalid TIFF file.",
     .infoNoMemoryText = "There is not enough memory to load %s.", .loadBadCodes = {kBadTiff, 0},
     .loadInvalidText = "%s is an invalid TIFF file.", .depthRefusedText = nullptr,
     .keepsTransparency = true, .takesTransparentIndex = false},
    // Already compressed, so stored raw in an archive, in the largest chunks.
    {.type = kPng, .label = "PNG", .extension = "png", .otherExtensions = {}, .typeLetter = 0,
     .chunkSize = 65500, .zeroRunsInArchive = false, .info = pnginfo, .load = loadpng,
     .save = [](const char* name, imgdes* image, int) { return savepng(name, image); }, .takesQuality = false,
     .saveDepths = SaveDepths::kAsLoaded, .memoryInfo = PngInfoFromBytes, .memoryLoad = LoadPngFromBytes,
     .holdingDepth = nullptr, .thumbnail = DecodedThumbnail,
     .signature = PngSignature,
     .infoBadCode = kBadPng, .invalidText = "%s is an invalid PNG file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadPng, 0}, .loadInvalidText = "%s is an invalid PNG file.", .depthRefusedText = nullptr,
     .keepsTransparency = true, .takesTransparentIndex = true},
    {.type = kWebp, .label = "WebP", .extension = "webp", .otherExtensions = {}, .typeLetter = 'w',
     .chunkSize = 65500, .zeroRunsInArchive = false, .info = webpinfo, .load = loadwebp,
     .save = [](const char* name, imgdes* image, int quality) { return savewebp(name, image, quality); },
     .takesQuality = true, .saveDepths = SaveDepths::kAsLoaded, .memoryInfo = WebpInfoFromBytes,
     .memoryLoad = LoadWebpFromBytes, .holdingDepth = nullptr, .thumbnail = DecodedThumbnail,
     .signature = WebpSignature,
     .infoBadCode = kBadWebp, .invalidText = "%s is an invalid WebP file.", .infoNoMemoryText = nullptr,
     .loadBadCodes = {kBadWebp, 0}, .loadInvalidText = "%s is an invalid WebP file.", .depthRefusedText = nullptr,
     .keepsTransparency = true, .takesTransparentIndex = false},
}};

constexpr bool RowsInTypeOrder() {
  for (size_t i = 0; i < kCodecs.size(); ++i)
    if (kCodecs[i].type != static_cast<int>(i)) return false;
  return true;
}
// FindCodec trusts the position and doesn't compare the row's type, so a misplaced row would hand
// out another format's functions. A row left out at the end is caught too: its zeroed type 0
// differs from index 7.
static_assert(RowsInTypeOrder(), "a codec's row is its type number");

// Only `a` is folded, so `lower` must already be in lower case: "JPEG" equals "jpeg", but a table
// entry written "JPEG" would match nothing that has letters.
bool SameLetters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    // Folds ASCII letters alone, whatever the locale: 'J' is 74 - 65 + 97 = 106, 'j'. Other bytes
    // must match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// The view refers to static storage, so it and pointers to its rows stay valid for the whole run.
std::span<const Codec> Codecs() { return kCodecs; }

const Codec* FindCodec(int type) {
  // The sign is tested before the cast, because kNoType (-1) would pass the upper bound and turn
  // into a huge index.
  if (type >= 0 && type < static_cast<int>(kCodecs.size())) return &kCodecs[static_cast<size_t>(type)];
  return nullptr;
}

// A number outside the table yields the BMP row, because a reference has to refer to something. A
// caller that must tell an unknown type from BMP needs FindCodec.
const Codec& CodecOf(int type) {
  const Codec* codec = FindCodec(type);
  return codec ? *codec : kCodecs[0];
}

bool HasExtension(const Codec& codec, std::string_view extension) {
  if (SameLetters(extension, codec.extension)) return true;
  // Unused slots are null and must be skipped, as a string_view can't be made from a null pointer.
  for (const char* other : codec.otherExtensions)
    if (other && SameLetters(extension, other)) return true;
  return false;
}

// The static is built once, on the first call, and the returned pointer stays valid because the
// string is never changed afterwards.
const char* KnownTypesText() {
  static const std::string text = [] {
    std::string t;
    for (size_t i = 0; i < kCodecs.size(); ++i) {
      // The last label gets " or " in place of a comma: with eight rows that is i = 7, giving
      // "TIF, PNG or WebP".
      if (i > 0) t += i + 1 == kCodecs.size() ? " or " : ", ";
      t += kCodecs[i].label;
    }
    return t;
  }();
  return text.c_str();
}

const char* UnknownTypeText() {
  // The "%s" is only copied here and stays in the text for the caller to fill in, so a label must
  // not contain a percent sign.
  static const std::string text = std::string("%s is not a ") + KnownTypesText() + " file.";
  return text.c_str();
}

// The signatures start with different bytes, so at most one row matches and row order doesn't
// affect the result.
int16_t TypeOfContent(Bytes head) {
  for (const Codec& c : kCodecs)
    if (c.signature && c.signature(head)) return c.type;
  return kNoType;
}

int16_t TypeOfWord(std::string_view word) {
  // A typeLetter of 0 is tested first so that a word of one NUL character can't match it. "p"
  // therefore means PCX and "t" TIF, while PNG and TGA need their extension spelt out.
  for (const Codec& c : kCodecs)
    if (HasExtension(c, word) || (word.size() == 1 && c.typeLetter && SameLetters(word, std::string_view(&c.typeLetter, 1))))
      return c.type;
  return kNoType;
}

int16_t FileTypeOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  // The folders go before the dot is sought: "shots.gif/readme" becomes "readme", which has no
  // extension.
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  // Without this return, npos + 1 would wrap to 0 and the whole name would count as extension,
  // making a file called "gif" a GIF. A name ending in a dot gives an empty extension, which
  // matches no row.
  if (dot == std::string_view::npos) return kNoType;
  const std::string_view extension = name.substr(dot + 1);
  for (const Codec& c : kCodecs)
    if (HasExtension(c, extension)) return c.type;
  return kNoType;
}

}  // namespace velk::kit
