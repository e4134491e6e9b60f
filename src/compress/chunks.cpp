// Chunks in memory: one chunk to its header and payload and back, and whole byte ranges.
#include "compress/chunks.h"

#include <algorithm>
#include <cstring>


namespace velk {
namespace {

void PutHeader(uint8_t* out, size_t length, uint8_t kind) {
  out[0] = static_cast<uint8_t>(length & 0xFF);
  out[1] = static_cast<uint8_t>(length >> 8);
  out[2] = kind;
}

}  // namespace

size_t EncodeChunk(const uint8_t* data, size_t n, uint8_t* out) {
  size_t coded = HuffmanEncodeIfPaid(data, n, out + 3);
  if (coded) {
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
  ChunkHeader h;
  if (!ParseChunkHeader(header, &h)) return Status::kDamaged;
  slot.length = h.length;
  slot.kind = h.kind;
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
  // Chunks are read until four coded ones are there (raw ones in between are kept with them), so
  // that the coded payloads decode side by side.
  constexpr int kBatch = 8;
  constexpr int kCodedBatch = 4;
  std::vector<uint8_t> memory(2 * kBatch * kPayloadBuffer);
  Slot slots[kBatch];
  for (int k = 0; k < kBatch; ++k) {
    slots[k].payload = memory.data() + 2 * k * kPayloadBuffer;
    slots[k].out = slots[k].payload + kPayloadBuffer;
  }
  for (;;) {
    int count = 0;
    bool none = false;
    Status readStatus = Status::kOk;
    int codedCount = 0;
    while (count < kBatch && codedCount < kCodedBatch) {
      readStatus = ReadSlot(in, slots[count], &none);
      if (readStatus != Status::kOk || none) break;
      if (slots[count++].kind) ++codedCount;
    }
    DecodeJob jobs[kBatch];
    int coded[kBatch];
    int jobCount = 0;
    for (int k = 0; k < count; ++k)
      if (slots[k].kind) {
        jobs[jobCount] = DecodeJob{slots[k].payload, slots[k].length, slots[k].out, kPayloadBuffer, -1};
        coded[jobCount++] = k;
      }
    if (jobCount == 1)
      jobs[0].result = HuffmanDecode(jobs[0].stream, jobs[0].size, jobs[0].out, jobs[0].capacity);
    else if (jobCount > 1)
      HuffmanDecodeMany(jobs, jobCount);
    for (int j = 0; j < jobCount; ++j) slots[coded[j]].n = jobs[j].result;
    // The chunks read are put out in order before a fault in the next one is reported.
    for (int k = 0; k < count; ++k) {
      Status status = Emit(slots[k], out, onChunk, context);
      if (status != Status::kOk) return status;
    }
    if (readStatus != Status::kOk) return readStatus;
    if (none) return Status::kOk;
  }
}

std::vector<uint8_t> SplitBuffer(const uint8_t* data, size_t size, size_t chunk) {
  std::vector<uint8_t> stream;
  if (chunk == 0 || chunk > kPayloadBuffer) return stream;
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
