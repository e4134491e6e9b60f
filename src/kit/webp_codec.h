// WebP through libwebp: the file operations of the codec table's row, and the forms on bytes in
// memory that they wrap, which the preview, tests and fuzz targets call directly.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/image.h"

namespace velk::kit {

// The result of a file that is not a sound WebP.
constexpr int kBadWebp = -62;

// The file operations: bpp always 24; saved lossy at quality 1-99, lossless at 100, with its
// alpha when the image has an alpha plane (straight colours).
int webpinfo(const char* name, FileInfo* info);
int loadwebp(const char* name, imgdes* image);
int savewebp(const char* name, imgdes* image, int quality);

// The size of a WebP file from its first bytes (of an animated file, its canvas); bpp 24.
int WebpInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info);
// Decodes a whole WebP file (an animated one's first frame) into a 24-bit image allocated with its
// width and length. kBadWebp for a damaged file.
int LoadWebpFromBytes(Bytes file, imgdes* image);
// A whole WebP file of the image: lossy at quality 1-99, lossless at 100 (and above).
int EncodeWebp(const imgdes& image, std::vector<uint8_t>* out, int quality);

}  // namespace velk::kit
