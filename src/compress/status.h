// What went wrong in a file operation of the compressors, for callers that want to say more than
// the -1 of the file operations themselves.
#pragma once

#include <cstdint>

namespace velk::codec {

enum class Status {
  kOk,
  kCannotOpen,    // the source cannot be opened
  kCannotCreate,  // the destination cannot be created
  kReadFailed,    // reading the source failed
  kWriteFailed,   // writing the destination failed (a full disk, say)
  kDamaged,       // the source is not a valid coded chunk or chunk stream
  kBadArgument,   // an empty chunk, an unknown file type, no working buffer
};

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

}  // namespace velk::codec
