// The archive's coder from file to file, for the developer tools (velkcodec) and as the tests'
// way in: one coded chunk, the chunk stream of a whole file and the zero-run form, each read from
// one file and written to another. The program itself codes in memory (compress/chunks.h,
// compress/zero_runs.h) with the archive's own file handling around it.
#pragma once

#include <cstdint>

#include "compress/status.h"

namespace velk {

// Codes the first n bytes of CompressBuffer into `output` (created or emptied); 1 when coding paid
// (n is greater than the bytes of the bit stream), 0 when not, -1 when n is 0 or the file could not
// be written. CompressBuffer is only read.
int CompressFile(const char* output, uint16_t n);
// Decodes one coded stream file into `output`; 0 on success, -1 for a damaged stream (then
// `output` is not touched) or a failed read or write.
int DecompressFile(const char* input, const char* output);

// Writes the chunk stream of `source` to `destination`, cut into chunks of `chunkSize` bytes (the
// file type's, from the codec table; at most the size of CompressBuffer), drawing the progress row.
// Returns 0 on success, -1 when a file could not be read or written or chunkSize is 0.
int SplitCompress(const char* source, const char* destination, int16_t progressStart, uint16_t chunkSize);
// Writes the bytes a chunk stream describes; adds one to *progress for each chunk.
// Returns 0 on success, -1 for a damaged stream or a failed read or write; the destination then
// holds the chunks before the damage, and the caller must not keep it.
int UnsplitCompress(const char* source, const char* destination, int16_t* progress);

// The zero-run form and back; 0 on success, -1 on a failed read or write.
int RleFile(const char* source, const char* destination);
int UnRleFile(const char* source, const char* destination);

namespace codec {

// A short text for messages: "cannot be opened", "is damaged" ...
const char* StatusText(Status status);
// Whether the status concerns the destination rather than the source.
inline bool AboutDestination(Status status) {
  return status == Status::kCannotCreate || status == Status::kWriteFailed;
}

// The operations behind CompressFile, DecompressFile, RleFile, UnRleFile, SplitCompress and
// UnsplitCompress, with the same effects. *paid: whether coding paid.
Status Compress(const char* output, uint16_t n, bool* paid);
Status Decompress(const char* input, const char* output);
Status Rle(const char* source, const char* destination);
Status UnRle(const char* source, const char* destination);
Status Split(const char* source, const char* destination, int16_t progressStart, uint16_t chunkSize);
Status Unsplit(const char* source, const char* destination, int16_t* progress);
// Unsplit, then UnRle, with the zero-run form passed from one to the other a chunk at a time
// instead of through a file: the same bytes, without writing and reading the form back.
Status UnsplitZeroRuns(const char* source, const char* destination, int16_t* progress);

}  // namespace codec
}  // namespace velk
