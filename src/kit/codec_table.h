// The six graphic formats in one table: type number, extension, archive chunk size, the kit's
// information, load and save operations, the depths a save takes and the words of each format's
// messages. Every caller that needs to know something of a format reads it here; adding a format
// means a row of this table and its codec.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/image.h"

namespace velk {

// The type number of a graphic file; also the index of its row in the codec table and the number
// an archive entry records.
enum GraphicType : int16_t { kBmp = 0, kGif = 1, kJpg = 2, kPcx = 3, kTga = 4, kTif = 5, kPng = 6, kWebp = 7 };
// A name or word that is none of the table's.
constexpr int16_t kNoType = -1;

}  // namespace velk

namespace velk::kit {

// What a conversion does with an image of another depth before it saves.
enum class SaveDepths {
  kPaletteOnly,    // takes 8 bits; anything else is first reduced to 256 colours
  kTrueColourOnly, // takes 24 bits; anything else is refused
  kAsLoaded,       // takes the image as it is (the saver refuses what it cannot write)
};

struct Codec;
struct Thumbnail;
// The in-memory forms of a format's operations: the header from the file's first bytes (at least
// kInfoHeadBytes of them when the file is that long) and its size; the whole file decoded into an
// image allocated with its width, length and holding depth; a preview of the whole file.
using MemoryInfo = int (*)(Bytes head, uint64_t fileSize, FileInfo* info);
using MemoryLoad = int (*)(Bytes file, imgdes* image);
using ThumbnailMaker = int (*)(Bytes file, const Codec& codec, int maxWidth, int maxHeight,
                               const std::atomic<bool>* cancel, Thumbnail* out);

struct Codec {
  int16_t type;
  const char* label;          // the format's name in menus, lists and messages: "BMP", "WebP"
  const char* extension;      // the extension a written file gets: lower case, without the dot
  // Further extensions that mean the format (lower case; nullptr where there are fewer).
  std::array<const char*, 2> otherExtensions;
  char typeLetter;            // the one letter that names the type on the command line (0: none)
  uint16_t chunkSize;         // bytes of the file coded as one chunk in an archive
  bool zeroRunsInArchive;     // stored in the archive after the zero-run pass
  int (*info)(const char* name, FileInfo* info);
  int (*load)(const char* name, imgdes* image);
  int (*save)(const char* name, imgdes* image, int quality);
  bool takesQuality;          // the save takes the conversion's quality (JPEG, WebP)
  SaveDepths saveDepths;
  MemoryInfo memoryInfo;      // nullptr where the kit reads the header only from a file
  MemoryLoad memoryLoad;      // nullptr where the preview has a reader of its own
  int (*holdingDepth)(int reportedBpp);  // the depth a loader holds a reported depth in; nullptr: 1, 8 or 24
  ThumbnailMaker thumbnail;   // the preview's reader
  // Whether a file's first bytes (at least 16 of them when the file is that long) are this
  // format's signature; nullptr where the format has none (TGA).
  bool (*signature)(Bytes head);
  // Messages; "%s" is the file's name.
  int infoBadCode;            // the information step's "not this format" code ...
  const char* invalidText;    // ... and its message
  const char* infoNoMemoryText;  // the information step's out-of-memory message, when it has one
  int loadBadCodes[2];        // the loader's codes that are reported with loadInvalidText (0: none)
  const char* loadInvalidText;
  const char* depthRefusedText;  // a conversion to this format refused for the source's depth
  // The format holds transparency: a picture with some is saved with it (24 bits of straight
  // colour and an alpha plane; a palette format, 255 colours and one transparent index) ...
  bool keepsTransparency;
  // ... and an 8-bit picture whose only transparency is its transparent index is saved as it is.
  bool takesTransparentIndex;
};

// The rows, indexed by type number.
std::span<const Codec> Codecs();
// The row of a type number of the table (see FindCodec for a number that may be none).
const Codec& CodecOf(int type);
// The row of a type number, or nullptr when the table has none of that number.
const Codec* FindCodec(int type);

// The type of a file from its name: its last extension as a whole word, in any case, is one of a
// row's extensions (photo.2024.01.JPEG is a JPEG, scan.tiff a TIFF); kNoType when it is none of
// them or the name has no extension. A dot in a folder above the file does not count.
int16_t FileTypeOf(std::string_view name);
// The type whose signature a file's first bytes carry, or kNoType (for a TGA file too: TGA has
// none). For a misnamed file, to read it as what it is.
int16_t TypeOfContent(Bytes head);
// The message for a file of no known type, with "%s" for its name: "%s is not a BMP, GIF, ... file."
const char* UnknownTypeText();
// The types' names for a message: "BMP, GIF, JPG, PCX, TGA or TIF".
const char* KnownTypesText();
// The type a type word of the command line names: one of a row's extensions or its letter, in any
// case ("gif", "G", "jpeg", "TIFF"); kNoType for any other word.
int16_t TypeOfWord(std::string_view word);
// Whether `extension` (without the dot, any case) is one of the row's.
bool HasExtension(const Codec& codec, std::string_view extension);

}  // namespace velk::kit
