// The six graphic formats in one table: type number, extension, archive chunk size, the kit's
// information, load and save operations, the depths a save takes and the words of each format's
// messages. Every caller that needs to know something of a format reads it here; adding a format
// means a row of this table and its codec.
#pragma once

#include <cstdint>
#include <span>

#include "kit/codecs.h"
#include "kit/image.h"

namespace velk {

// The type number of a graphic file; also the index of its row in the codec table and the number
// an archive entry records.
enum GraphicType : int16_t { kBmp = 0, kGif = 1, kJpg = 2, kPcx = 3, kTga = 4, kTif = 5 };

}  // namespace velk

namespace velk::kit {

// What a conversion does with an image of another depth before it saves.
enum class SaveDepths {
  kPaletteOnly,    // takes 8 bits; anything else is first reduced to 256 colours
  kTrueColourOnly, // takes 24 bits; anything else is refused
  kAsLoaded,       // takes the image as it is (the saver refuses what it cannot write)
};

struct Codec {
  int16_t type;
  const char* extension;      // lower case, without the dot
  // How an extension is recognised: by its first letter, or (position 2) by its third letter when
  // no first letter matched; the fallback row takes every other extension.
  char letter;
  int letterPosition;
  bool fallback;
  uint16_t chunkSize;         // bytes of the file coded as one chunk in an archive
  bool zeroRunsInArchive;     // stored in the archive after the zero-run pass
  int (*info)(const char* name, FileInfo* info);
  int (*load)(const char* name, imgdes* image);
  int (*save)(const char* name, imgdes* image, int quality);  // quality: JPEG only
  SaveDepths saveDepths;
  // Messages; "%s" is the file's name.
  int infoBadCode;            // the information step's "not this format" code ...
  const char* invalidText;    // ... and its message
  const char* infoNoMemoryText;  // the information step's out-of-memory message, when it has one
  int loadBadCodes[2];        // the loader's codes that are reported with loadInvalidText (0: none)
  const char* loadInvalidText;
  const char* depthRefusedText;  // a conversion to this format refused for the source's depth
};

// The rows, indexed by type number.
std::span<const Codec> Codecs();
// The row of a type number; any number outside the table is taken for the fallback (TIFF).
const Codec& CodecOf(int type);
// The row of a lower-case extension of up to three letters (see Codec::letter).
const Codec& CodecOfExtension(const char* extension);

}  // namespace velk::kit
