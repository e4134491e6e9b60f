// Chunks in memory: one chunk to its header and payload and back, and whole byte ranges.
#include "compress/chunks.h"

#include <algorithm>
#include <cstring>

#include "state/globals.h"

namespace velk {
namespace {

void PutHeader(uint8_t* out, size_t length, uint8_t kind) {
  out[0] = static_cast<uint8_t>(length & 0xFF);
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = kind;
}

}  // namespace

size_t EncodeChunk(const uint8_t* data, size_t n, uint8_t* out) {
  size_t coded = HuffmanEncode(data, n, out + 3);
  if (CodingPaid(n, out + 3, coded)) {
    PutHeader(out, coded, 1);
    return 3 + coded;
  }
  PutHeader(out, n, 0);
  std::memcpy(out + 3, data, n);
  return 3 + n;
}

long DecodeChunk(uint8_t kind, const uint8_t* payload, size_t length, uint8_t* out) {
  if (kind == 0) {
    if (length > kMaxRawPayload) return -1;
    std::memcpy(out, payload, length);
    return static_cast<long>(length);
  }
  if (length > kMaxCodedPayload) return -1;
  return HuffmanDecode(payload, length, out, kPayloadBuffer);
}

std::vector<uint8_t> SplitBuffer(const uint8_t* data, size_t size, int type) {
  std::vector<uint8_t> stream;
  if (type < 0 || type > 5) return stream;
  const size_t chunk = uiBuffSize[static_cast<size_t>(type)];
  std::vector<uint8_t> record(kMaxChunkRecord);
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = std::min(chunk, size - at);
    size_t length = EncodeChunk(data + at, n, record.data());
    stream.insert(stream.end(), record.begin(), record.begin() + static_cast<long>(length));
  }
  return stream;
}

bool UnsplitBuffer(const uint8_t* stream, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  std::vector<uint8_t> chunk(kPayloadBuffer);
  size_t at = 0;
  while (at < size) {
    if (size - at < 3) return false;
    size_t length = stream[at] | static_cast<size_t>(stream[at + 1]) << 8;
    uint8_t kind = stream[at + 2];
    at += 3;
    if (size - at < length) return false;
    long n = DecodeChunk(kind, stream + at, length, chunk.data());
    if (n < 0) return false;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    at += length;
  }
  return true;
}

}  // namespace velk
