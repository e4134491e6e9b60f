// PNG through libpng: the file operations of the codec table's row, and the forms on bytes in
// memory that they wrap, which the preview, tests and fuzz targets call directly.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/image.h"

namespace velk::kit {

// The result of a file that is not a sound PNG.
constexpr int kBadPng = -61;

// The file operations. bpp 1 (1-bit grey or palette), 8 (grey, palette), else 24; a palette of
// as few bits as hold the colours of a picture of at most 256 of them, else RGB; a 24-bit picture
// with an alpha plane (straight colours) as grey and alpha or RGBA, an 8-bit one's transparent
// index as its palette's tRNS.
int pnginfo(const char* name, FileInfo* info);
int loadpng(const char* name, imgdes* image);
int savepng(const char* name, imgdes* image);

// The zlib level a saved PNG is written at: ImageMagick's default; 6 wrote 4 % more, 8 and 9
// took four times as long for 1-2 % less (bench/png_webp.sh).
constexpr int kPngLevel = 7;

// The header (IHDR, checked whole) of a PNG file's first bytes: width, length and the depth the
// kit holds it in. kBadPng for anything else.
int PngInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info);
// Decodes a whole PNG file into an image allocated with its width and length and the depth
// PngInfoFromBytes gave (8 also takes a 1-bit file). kBadPng for a damaged file.
int LoadPngFromBytes(Bytes file, imgdes* image);
// A whole PNG file of the image: a palette for 1 and 8 bits, RGB for 24 (with alpha as above).
int EncodePng(const imgdes& image, std::vector<uint8_t>* out, int level = kPngLevel);

}  // namespace velk::kit
