// The coder and decoder of one chunk with files: CompressFile codes the front of CompressBuffer
// into a stream file, DecompressFile turns a stream file back into the chunk's bytes.
#include <vector>

#include "codec_files/codec_files.h"
#include "codec_files/handle.h"
#include "compress/huffman.h"
#include "compress/status.h"
#include "state/globals.h"

namespace velk {
namespace {

// The longest stream worth reading: a full table of 40-bit codes and 65,535 bytes of 40-bit
// codes. Anything after that cannot belong to the stream.
constexpr size_t kMaxStreamFile = 3 + (256 * (16 + kMaxCodeLength) + 65535 * kMaxCodeLength + 7) / 8;

}  // namespace

namespace codec {

Status Compress(const char* output, uint16_t n, bool* paid) {
  if (n == 0 || n > kBufferSize || !CompressBuffer) return Status::kBadArgument;
  std::vector<uint8_t> stream(MaxCodedSize(n));
  size_t size = HuffmanEncode(CompressBuffer, n, stream.data());
  Handle out(CreateFile(output));
  if (!out.ok()) return Status::kCannotCreate;
  if (!WriteBytes(out.get(), stream.data(), size)) return Status::kWriteFailed;
  *paid = CodingPaid(n, stream.data(), size);
  return Status::kOk;
}

Status Decompress(const char* input, const char* output) {
  Handle in(OpenRead(input));
  if (!in.ok()) return Status::kCannotOpen;
  std::vector<uint8_t> stream(kMaxStreamFile);
  long size = ReadBytes(in.get(), stream.data(), stream.size());
  if (size < 0) return Status::kReadFailed;
  std::vector<uint8_t> chunk(kMaxChunk);
  long n = HuffmanDecode(stream.data(), static_cast<size_t>(size), chunk.data(), chunk.size());
  if (n < 0) return Status::kDamaged;
  Handle out(CreateFile(output));
  if (!out.ok()) return Status::kCannotCreate;
  if (!WriteBytes(out.get(), chunk.data(), static_cast<size_t>(n))) return Status::kWriteFailed;
  return Status::kOk;
}

}  // namespace codec

int CompressFile(const char* output, uint16_t n) {
  bool paid = false;
  if (codec::Compress(output, n, &paid) != codec::Status::kOk) return -1;
  return paid ? 1 : 0;
}

int DecompressFile(const char* input, const char* output) {
  return codec::Decompress(input, output) == codec::Status::kOk ? 0 : -1;
}

}  // namespace velk
