// What the kit's readers take on for one file, at most: the loaders and the preview's decoders
// alike, so that a file made to cost time or memory (a picture of billions of pixels, thousands
// of scans) is refused the same way wherever it is read.
#pragma once

#include <cstdint>

namespace velk::kit {

// The most memory a reader will let a file make it decode into: an image above this is refused
// (as a bad file, or as a lack of memory) rather than attempted.
constexpr uint64_t kMaxDecodeBytes = uint64_t{1} << 31;

// A reader's work buffers beyond the image (libjpeg's, a band of TIFF tile rows, the RGBA raster),
// and a compressed file read into memory whole.
constexpr uint64_t kMaxWorkBytes = uint64_t{1} << 30;

// One allocation a library may make while reading a file (TIFF strips, tiles, tag arrays).
constexpr uint64_t kMaxLibraryAllocation = uint64_t{512} << 20;

// A picture's width or length: what the program's signed 16-bit sizes hold.
constexpr uint32_t kMaxPictureSide = 32767;

// A PNG's ancillary chunk larger than this is dropped.
constexpr uint64_t kMaxPngAncillaryChunk = uint64_t{8} << 20;

// A progressive JPEG's scans: each costs a pass over the whole picture, and no real encoder
// writes more than a few dozen.
constexpr int kMaxJpegScans = 500;

// The pixels a preview reads a picture into, at the depth it is read in.
constexpr uint64_t kMaxThumbnailSourceBytes = uint64_t{128} << 20;

}  // namespace velk::kit
