// Whole files to chunk streams and back, with the progress row.
#include "compress/chunks.h"
#include "codec_files/codec_files.h"
#include "codec_files/handle.h"
#include "compress/status.h"
#include "codec_files/write_behind.h"
#include "compress/zero_runs.h"
#include "state/globals.h"

namespace velk {
namespace codec {

namespace {

void NextMark(void* counter) {
  auto* p = static_cast<int16_t*>(counter);
  DrawProgressMark(*p);
  if (*p < INT16_MAX) ++*p;
}

}  // namespace

Status Split(const char* source, const char* destination, int16_t progressStart, uint16_t chunkSize) {
  if (chunkSize == 0 || chunkSize > kBufferSize || !CompressBuffer) return Status::kBadArgument;
  DrawProgressBox(progressStart);
  int16_t p = progressStart;
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  FileSource from(in.get());
  FileSink to(out.get());
  return SplitStream(from, to, chunkSize, CompressBuffer, NextMark, &p);
}

namespace {

// The chunk stream of `source` unpacked into `destination`, through the zero-run decoder or not.
Status UnsplitFile(const char* source, const char* destination, int16_t* progress, bool zeroRuns) {
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  int16_t unused = 0;
  int16_t* counter = progress ? progress : &unused;
  DrawProgressBox(*counter);
  FileSource input(in.get());
  BufferedSource from(input);  // a megabyte a read, not two reads a chunk
  // The file is written beside the decoding.
  WriteBehindSink file(out.get());
  Status status;
  if (!zeroRuns) {
    status = UnsplitStream(from, file, NextMark, counter);
  } else {
    ZeroRunSink to(file, kBufferSize);
    status = UnsplitStream(from, to, NextMark, counter);
    if (status == Status::kOk && !to.Finish()) status = Status::kWriteFailed;
  }
  // What was decoded before a fault is still written, as it would be without the helper.
  if (!file.Finish() && status == Status::kOk) status = Status::kWriteFailed;
  return status;
}

}  // namespace

Status Unsplit(const char* source, const char* destination, int16_t* progress) {
  return UnsplitFile(source, destination, progress, false);
}

Status UnsplitZeroRuns(const char* source, const char* destination, int16_t* progress) {
  return UnsplitFile(source, destination, progress, true);
}

}  // namespace codec

int SplitCompress(const char* source, const char* destination, int16_t progressStart, uint16_t chunkSize) {
  return codec::Split(source, destination, progressStart, chunkSize) == codec::Status::kOk ? 0 : -1;
}

int UnsplitCompress(const char* source, const char* destination, int16_t* progress) {
  return codec::Unsplit(source, destination, progress) == codec::Status::kOk ? 0 : -1;
}

}  // namespace velk
