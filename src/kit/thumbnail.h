// Small pictures for previews, decoded at reduced size straight from a file's bytes in memory.
//
// JPEG is decoded with the library's DCT scaling (1/2, 1/4 or 1/8, the smallest that is still at
// least the size asked for); the other formats are read by the kit's own readers (BMP, PCX, TGA)
// or the libraries (GIF, TIFF, TIFF in bands of rows) and sampled down. No reader here holds more
// than the full picture at the depth the kit would load it in, and a picture whose pixels would
// take more than kMaxThumbnailSourceBytes is refused with kNoMemory before anything is allocated.
// Everything works on the caller's bytes and the caller's result: several threads may make
// thumbnails at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kit/bytes.h"
#include "kit/codec_table.h"
#include "kit/codecs.h"
#include "kit/decode_limits.h"

namespace velk::kit {

// Returned when the cancel flag was raised while the thumbnail was being made.
constexpr int kThumbnailCancelled = -1000;

struct Thumbnail {
  FileInfo info;              // the picture's own width, length and depth, as the info operation reports them
  int width = 0, height = 0;  // the thumbnail: within the box asked for, the picture's proportions
  std::vector<uint8_t> rgb;   // width x height pixels of red, green, blue, top row first
  bool cutShort = false;      // the file ends before its picture does: the part read is shown
};

// Makes a thumbnail of a file of the given type (the codec table's type number; kUnknownType for
// another number) that fits in maxWidth x maxHeight (square pixels), keeping the picture's
// proportions; a picture smaller than the box is enlarged to fill it. 0, or a kit result code
// (the format's "invalid" code for a damaged file, kNoMemory for one too large), or
// kThumbnailCancelled once *cancel is true. `info` is filled as soon as the header is read, also
// when the pixels then fail.
int MakeThumbnail(Bytes file, int format, int maxWidth, int maxHeight,
                  const std::atomic<bool>* cancel, Thumbnail* out);

// The previews of the codec table's rows (Codec::thumbnail): JPEG, GIF and TIFF by their libraries'
// own readers; the others decoded whole by the row's in-memory operations and sampled down.
int ThumbnailOfJpeg(Bytes file, const Codec& codec, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                    Thumbnail* out);
int ThumbnailOfGif(Bytes file, const Codec& codec, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                   Thumbnail* out);
int ThumbnailOfTiff(Bytes file, const Codec& codec, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                    Thumbnail* out);
int DecodedThumbnail(Bytes file, const Codec& codec, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                     Thumbnail* out);

// The size that `width` x `height` takes when fitted into the box, at least 1 x 1.
void FitInto(int width, int height, int maxWidth, int maxHeight, int* fittedWidth, int* fittedHeight);

}  // namespace velk::kit
