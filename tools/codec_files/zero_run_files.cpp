// The zero-run form of whole files, block by block.
#include <vector>

#include "compress/byte_streams.h"
#include "codec_files/codec_files.h"
#include "codec_files/handle.h"
#include "compress/status.h"
#include "compress/zero_runs.h"
#include "state/globals.h"

namespace velk {
namespace codec {

// Overwrites CompressBuffer, which serves as the read block. One encoder runs through all blocks,
// so its state carries over from block to block until Finish. A failure midway leaves the part
// already written in the destination.
Status Rle(const char* source, const char* destination) {
  if (!CompressBuffer) return Status::kBadArgument;
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  std::vector<uint8_t> coded(ZeroRunEncoder::MaxOutput(kBufferSize));
  ZeroRunEncoder encoder;
  for (;;) {
    long got = ReadBytes(in.get(), CompressBuffer, kBufferSize);
    if (got < 0) return Status::kReadFailed;
    if (got == 0) break;
    size_t length = encoder.Encode(CompressBuffer, static_cast<size_t>(got), coded.data());
    if (!WriteBytes(out.get(), coded.data(), length)) return Status::kWriteFailed;
    // A short read counts as the end of the file: with the buffer of 65,500 bytes, a 70,000-byte
    // file takes reads of 65,500 and 4,500 and no third. A file of exactly 65,500 bytes ends at
    // the empty read above.
    if (got < kBufferSize) break;
  }
  size_t length = encoder.Finish(coded.data());
  if (length && !WriteBytes(out.get(), coded.data(), length)) return Status::kWriteFailed;
  return Status::kOk;
}

Status UnRle(const char* source, const char* destination) {
  if (!CompressBuffer) return Status::kBadArgument;
  Handle in(OpenRead(source));
  if (!in.ok()) return Status::kCannotOpen;
  Handle out(CreateFile(destination));
  if (!out.ok()) return Status::kCannotCreate;
  FileSink file(out.get());
  // Takes the coded blocks and passes the plain bytes on to the file sink.
  ZeroRunSink plain(file, kBufferSize);
  for (;;) {
    long got = ReadBytes(in.get(), CompressBuffer, kBufferSize);
    if (got < 0) return Status::kReadFailed;
    if (got == 0) break;
    if (!plain.Write(CompressBuffer, static_cast<size_t>(got))) return Status::kWriteFailed;
  }
  // Must come before success is reported, since this last step can still fail to write.
  if (!plain.Finish()) return Status::kWriteFailed;
  return Status::kOk;
}

}  // namespace codec

// Every failure becomes -1; codec::Rle tells the reason.
int RleFile(const char* source, const char* destination) {
  return codec::Rle(source, destination) == codec::Status::kOk ? 0 : -1;
}

int UnRleFile(const char* source, const char* destination) {
  return codec::UnRle(source, destination) == codec::Status::kOk ? 0 : -1;
}

}  // namespace velk
