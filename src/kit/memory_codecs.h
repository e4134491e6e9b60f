// In-memory cores of the kit's own BMP, PCX and TGA readers and writers. The file operations of
// codecs.h are thin wrappers over these; tests and fuzz targets call them directly.
//
// Info cores take the first bytes of a file (`head`, at least kInfoHeadBytes of it when the file is
// that long) and the file's whole size. Loaders take the whole file and fill an image that was
// allocated with the file's width and length and a depth that can hold it: 1 or 8 bits for a 1-bit
// file, 8 bits for a file of palette indices, 24 bits for a true-colour file (-26 otherwise; -1 when
// the size differs). Encoders append a whole file to `out`.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/image.h"

namespace velk::kit {

constexpr size_t kInfoHeadBytes = 4096;

int BmpInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info);
int LoadBmpFromBytes(Bytes file, imgdes* image);
int EncodeBmp(const imgdes& image, std::vector<uint8_t>* out);

int PcxInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info);
int LoadPcxFromBytes(Bytes file, imgdes* image);
int EncodePcx(const imgdes& image, std::vector<uint8_t>* out);

int TgaInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info);
int LoadTgaFromBytes(Bytes file, imgdes* image);
int EncodeTga(const imgdes& image, std::vector<uint8_t>* out);

// The depth in which a loader holds a file, when that is not what the info operation reports (a
// 4-bit BMP reports 4 but loads into 8 bits; a 32-bit BMP reports 32 and loads into 24). 0 when the
// kit cannot hold the file at all.
int BmpHoldingDepth(int reportedBpp);

}  // namespace velk::kit
