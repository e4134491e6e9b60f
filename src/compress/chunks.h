// The chunk stream of a whole file: each chunk a 3-byte header (payload length, low byte first, and
// the kind: 0 raw, otherwise coded) and its payload, with no header or terminator around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/byte_streams.h"
#include "compress/huffman.h"
#include "compress/status.h"

namespace velk {

constexpr size_t kMaxRawPayload = 65500;    // a chunk is never larger
constexpr size_t kMaxCodedPayload = 65502;  // a chunk is coded only when its bits are shorter
constexpr size_t kPayloadBuffer = 65535;    // what a 16-bit length can claim, damaged or not
// Room for one chunk's header and payload as EncodeChunk writes it (with the coder's slack).
constexpr size_t kMaxChunkRecord = 3 + MaxCodedSize(kMaxRawPayload);

// A chunk's 3-byte header: the payload's length and kind. False when the length is more than a
// payload of that kind can be.
struct ChunkHeader {
  size_t length = 0;
  uint8_t kind = 0;
};
inline bool ParseChunkHeader(const uint8_t* header, ChunkHeader* chunk) {
  chunk->length = header[0] | static_cast<size_t>(header[1]) << 8;
  chunk->kind = header[2];
  return chunk->length <= (chunk->kind ? kMaxCodedPayload : kMaxRawPayload);
}

// One chunk of a stream held in memory: its kind and payload, and the bytes it stands for (a raw
// payload's length, a coded one's count at its front).
struct ChunkView {
  uint8_t kind;
  const uint8_t* payload;
  size_t length;
  size_t bytes;
};
// The one walk over a chunk stream in memory: `each(chunk)` for its chunks in order, while it
// returns true. False when the stream ends inside a header or payload, a header is refused, a
// coded payload is too short to hold its count and table size, or `each` said stop.
template <typename Each>
bool WalkChunks(const uint8_t* stream, size_t size, Each&& each) {
  size_t at = 0;
  while (at < size) {
    ChunkHeader h;
    if (size - at < 3 || !ParseChunkHeader(stream + at, &h)) return false;
    at += 3;
    if (size - at < h.length || (h.kind != 0 && h.length < 3)) return false;
    const uint8_t* payload = stream + at;
    const size_t bytes = h.kind ? (payload[0] | static_cast<size_t>(payload[1]) << 8) : h.length;
    if (!each(ChunkView{h.kind, payload, h.length, bytes})) return false;
    at += h.length;
  }
  return true;
}

// Writes the header and payload of one chunk of n bytes (1 <= n <= 65,500) into out (room for
// kMaxChunkRecord bytes): coded when that is shorter than the chunk, else raw. Returns the size.
size_t EncodeChunk(const uint8_t* data, size_t n, uint8_t* out);
// Turns one payload back into the chunk's bytes, in out (room for kPayloadBuffer bytes). Returns
// the count, or -1 when the payload is too long for its kind or does not decode.
long DecodeChunk(uint8_t kind, const uint8_t* payload, size_t length, uint8_t* out);

// The chunk stream of everything `in` holds, cut into chunks of chunkSize bytes (at most 65,500),
// each read into `buffer`; onChunk is called once a chunk is coded, before it is written.
codec::Status SplitStream(ByteSource& in, ByteSink& out, size_t chunkSize, uint8_t* buffer,
                          void (*onChunk)(void*), void* context);
// The bytes of the chunk stream `in` holds. onChunk is called for every chunk, before its bytes
// are written. Stops with kDamaged when the stream ends inside a header or payload, or a payload
// is refused by DecodeChunk; everything before the damage has been written.
codec::Status UnsplitStream(ByteSource& in, ByteSink& out, void (*onChunk)(void*), void* context);

// The chunk stream of a byte range cut into chunks of `chunkSize` bytes (empty when it is 0).
std::vector<uint8_t> SplitBuffer(const uint8_t* data, size_t size, size_t chunkSize);
// The bytes a chunk stream stands for; false (out holding the chunks decoded before the damage)
// when the stream ends inside a header or payload or a payload is refused by DecodeChunk.
bool UnsplitBuffer(const uint8_t* stream, size_t size, std::vector<uint8_t>& out);

// The progress row: the box, marks at columns 25 to 25 + start - 1 when start > 0; and one mark
// at column 25 + p when p >= 0. Both go to the display that was set, if any.
void DrawProgressBox(int16_t start);
void DrawProgressMark(int16_t p);

// Where the progress row is drawn: the screen's commands set a display for their run.
struct ProgressDisplay {
  void (*box)(int16_t start) = nullptr;
  void (*mark)(int16_t p) = nullptr;
};
// Sets the display and returns the one set before.
ProgressDisplay SetProgressDisplay(ProgressDisplay display);

}  // namespace velk
