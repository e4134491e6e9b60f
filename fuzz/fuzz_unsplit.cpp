// The chunk stream reader on any bytes: it must stop cleanly on damage, and what it accepts must
// be consistent. The input, split into chunks as a file of some type, must come back.
#include <cstdint>
#include <vector>

#include "compress/chunks.h"
#include "kit/codec_table.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  bool ok = UnsplitBuffer(data, size, out);
  // Every accepted stream is at least its 3-byte headers; a chunk is never larger than 65,535.
  if (ok && size && out.size() > (size / 3 + 1) * kPayloadBuffer) __builtin_trap();

  const auto codecs = kit::Codecs();
  const size_t chunk = codecs[size ? data[size - 1] % codecs.size() : 0].chunkSize;
  std::vector<uint8_t> stream = SplitBuffer(data, size, chunk);
  std::vector<uint8_t> back;
  if (!UnsplitBuffer(stream.data(), stream.size(), back)) __builtin_trap();
  if (back != std::vector<uint8_t>(data, data + size)) __builtin_trap();
  return 0;
}
