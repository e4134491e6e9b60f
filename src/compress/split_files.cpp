// Whole files to chunk streams and back, one chunk in memory at a time, with the progress row.
#include <vector>

#include "compress/chunks.h"
#include "compress/compress.h"
#include "compress/handle.h"
#include "compress/status.h"
#include "state/globals.h"

namespace velk {
namespace codec {

// Codes the source chunk by chunk through the shared CompressBuffer, so two calls must not
// overlap. An empty source gives an empty destination and kOk; a failure midway leaves the chunks
// already written in place.
Status Split(const char* source, const char* destination, int16_t progressStart, int16_t type) {
  if (type < 0 || type > 5 || !CompressBuffer) return Status::kBadArgument;
  const size_t chunk = uiBuffSize[static_cast<size_t>(type)];
  DrawProgressBox(progressStart);
  int16_t p = progressStart;
  // The source is opened first, so a missing one returns before the destination is touched.
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  std::vector<uint8_t> record(kMaxChunkRecord);
  for (;;) {
    long got = ReadBytes(in.get(), CompressBuffer, chunk);
    if (got < 0) return Status::kReadFailed;
    if (got == 0) break;
    // Here got is at least 1, so an empty chunk is never encoded.
    size_t length = EncodeChunk(CompressBuffer, static_cast<size_t>(got), record.data());
    DrawProgressMark(p);
    if (p < INT16_MAX) ++p;
    // Each chunk is complete in the destination before the next one is read.
    if (!WriteBytes(out.get(), record.data(), length)) return Status::kWriteFailed;
    // A short read is taken as the end. A source of exactly two chunks needs a third read, which
    // returns 0 and ends the loop above.
    if (static_cast<size_t>(got) < chunk) break;
  }
  return Status::kOk;
}

Status Unsplit(const char* source, const char* destination, int16_t* progress) {
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  int16_t dummy = 0;
  // A reference to the caller's counter, so it keeps the marks drawn so far even when a later
  // chunk fails.
  int16_t& counter = progress ? *progress : dummy;
  DrawProgressBox(counter);
  std::vector<uint8_t> payload(kPayloadBuffer), chunk(kPayloadBuffer);
  for (;;) {
    uint8_t header[3];
    long got = ReadBytes(in.get(), header, 3);
    if (got < 0) return Status::kReadFailed;
    // The stream may end only here, between chunks.
    if (got == 0) break;
    if (got != 3) return Status::kDamaged;  // ends inside a chunk header
    // Low byte first: 0x34, 0x12 gives 0x1234, or 4660.
    size_t length = header[0] | static_cast<size_t>(header[1]) << 8;
    // Two bytes can claim up to 65535, so the length is checked before that much is read into
    // payload.
    if (length > (header[2] ? kMaxCodedPayload : kMaxRawPayload)) return Status::kDamaged;
    got = ReadBytes(in.get(), payload.data(), length);
    if (got < 0) return Status::kReadFailed;
    if (got != static_cast<long>(length)) return Status::kDamaged;  // ends inside a payload
    long n = DecodeChunk(header[2], payload.data(), length, chunk.data());
    if (n < 0) return Status::kDamaged;
    DrawProgressMark(counter);
    if (counter < INT16_MAX) ++counter;
    if (!WriteBytes(out.get(), chunk.data(), static_cast<size_t>(n))) return Status::kWriteFailed;
  }
  return Status::kOk;
}

}  // namespace codec

// Every failure becomes -1; callers needing the cause use codec::Split.
int SplitCompress(const char* source, const char* destination, int16_t progressStart, int16_t type) {
  return codec::Split(source, destination, progressStart, type) == codec::Status::kOk ? 0 : -1;
}

int UnsplitCompress(const char* source, const char* destination, int16_t* progress) {
  return codec::Unsplit(source, destination, progress) == codec::Status::kOk ? 0 : -1;
}

}  // namespace velk
