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

codec::Status SplitStream(ByteSource& in, ByteSink& out, size_t chunkSize, uint8_t* buffer,
                          void (*onChunk)(void*), void* context) {
  using codec::Status;
  std::vector<uint8_t> record(kMaxChunkRecord);
  for (;;) {
    long got = in.Read(buffer, chunkSize);
    if (got < 0) return Status::kReadFailed;
    if (got == 0) break;
    size_t length = EncodeChunk(buffer, static_cast<size_t>(got), record.data());
    if (onChunk) onChunk(context);
    // Each chunk is complete in the destination before the next one is read.
    if (!out.Write(record.data(), length)) return Status::kWriteFailed;
    if (static_cast<size_t>(got) < chunkSize) break;
  }
  return Status::kOk;
}

namespace {

// One chunk read from the stream, and what it decodes to.
struct Slot {
  uint8_t kind = 0;
  size_t length = 0;
  uint8_t* payload;  // kPayloadBuffer bytes
  uint8_t* out;      // kPayloadBuffer bytes
  long n = -1;
  const uint8_t* bytes() const { return kind ? out : payload; }
};

// Reads the next chunk; *none when the stream ended before it, at a chunk boundary.
codec::Status ReadSlot(ByteSource& in, Slot& slot, bool* none) {
  using codec::Status;
  uint8_t header[3];
  long got = in.Read(header, 3);
  *none = got == 0;
  if (got < 0) return Status::kReadFailed;
  if (got == 0) return Status::kOk;
  if (got != 3) return Status::kDamaged;  // ends inside a chunk header
  slot.length = header[0] | static_cast<size_t>(header[1]) << 8;
  slot.kind = header[2];
  if (slot.length > (slot.kind ? kMaxCodedPayload : kMaxRawPayload)) return Status::kDamaged;
  got = in.Read(slot.payload, slot.length);
  if (got < 0) return Status::kReadFailed;
  if (static_cast<size_t>(got) != slot.length) return Status::kDamaged;  // ends inside a payload
  slot.n = slot.kind ? -1 : static_cast<long>(slot.length);
  return Status::kOk;
}

codec::Status Emit(const Slot& slot, ByteSink& out, void (*onChunk)(void*), void* context) {
  if (slot.n < 0) return codec::Status::kDamaged;
  if (onChunk) onChunk(context);
  if (!out.Write(slot.bytes(), static_cast<size_t>(slot.n))) return codec::Status::kWriteFailed;
  return codec::Status::kOk;
}

}  // namespace

codec::Status UnsplitStream(ByteSource& in, ByteSink& out, void (*onChunk)(void*), void* context) {
  using codec::Status;
  std::vector<uint8_t> memory(4 * kPayloadBuffer);
  Slot first, second;
  first.payload = memory.data();
  first.out = first.payload + kPayloadBuffer;
  second.payload = first.out + kPayloadBuffer;
  second.out = second.payload + kPayloadBuffer;
  for (;;) {
    bool none = false;
    Status status = ReadSlot(in, first, &none);
    if (status != Status::kOk || none) return status;
    if (!first.kind) {
      if ((status = Emit(first, out, onChunk, context)) != Status::kOk) return status;
      continue;
    }
    // A coded chunk: take the next one too, so that two coded chunks decode side by side.
    bool noSecond = true;
    Status secondStatus = ReadSlot(in, second, &noSecond);
    bool pair = secondStatus == Status::kOk && !noSecond && second.kind;
    if (pair) {
      DecodeJob a{first.payload, first.length, first.out, kPayloadBuffer, -1};
      DecodeJob b{second.payload, second.length, second.out, kPayloadBuffer, -1};
      HuffmanDecodePair(a, b);
      first.n = a.result;
      second.n = b.result;
    } else {
      first.n = DecodeChunk(first.kind, first.payload, first.length, first.out);
    }
    if ((status = Emit(first, out, onChunk, context)) != Status::kOk) return status;
    if (secondStatus != Status::kOk) return secondStatus;
    if (noSecond) return Status::kOk;
    if ((status = Emit(second, out, onChunk, context)) != Status::kOk) return status;
  }
}

std::vector<uint8_t> SplitBuffer(const uint8_t* data, size_t size, int type) {
  std::vector<uint8_t> stream;
  if (type < 0 || type > 5) return stream;
  const size_t chunk = uiBuffSize[static_cast<size_t>(type)];
  std::vector<uint8_t> buffer(chunk);
  MemorySource in(data, size);
  VectorSink out(stream);
  SplitStream(in, out, chunk, buffer.data(), nullptr, nullptr);
  return stream;
}

bool UnsplitBuffer(const uint8_t* stream, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  MemorySource in(stream, size);
  VectorSink sink(out);
  return UnsplitStream(in, sink, nullptr, nullptr) == codec::Status::kOk;
}

}  // namespace velk
