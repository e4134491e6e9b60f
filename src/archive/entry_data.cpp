#include "archive/entry_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/zero_runs.h"
#include "kit/codec_table.h"
#include "state/globals.h"

namespace velk {

bool StoredInZeroRunForm(int16_t type) {
  return type >= 0 && static_cast<size_t>(type) < kit::Codecs().size() && kit::CodecOf(type).zeroRunsInArchive;
}

ByteBlock MakeStoredData(const uint8_t* file, size_t size, int16_t type) {
  ByteBlock form;
  const uint8_t* data = file;
  // The progress counter is started from the size of what is cut into chunks, divided by 30,000
  // for the zero-run form whatever the type.
  size_t divisor = uiBuffSize[static_cast<size_t>(type)];
  if (StoredInZeroRunForm(type)) {
    form.Allocate(ZeroRunEncoder::MaxOutput(size));
    ZeroRunEncoder encoder;
    size_t n = encoder.Encode(file, size, form.data.get());
    n += encoder.Finish(form.data.get() + n);
    data = form.data.get();
    size = n;
    divisor = uiBuffSize[kTga];
  }
  int16_t p = static_cast<int16_t>(30 - static_cast<int64_t>(size / divisor));
  DrawProgressBox(p);

  const size_t chunk = uiBuffSize[static_cast<size_t>(type)];
  // A coded chunk's payload is at most 2 bytes longer than the chunk (3 bytes of prefix, a bit
  // stream shorter than the chunk), 4 bytes for a one-value chunk; with its 3-byte header no chunk
  // takes more than 7 bytes beyond its data. The coder may use room for its slack behind the last.
  ByteBlock stream;
  stream.Allocate(size + (size / chunk + 1) * 7 + kMaxChunkRecord);
  size_t length = 0;
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = std::min(chunk, size - at);
    length += EncodeChunk(data + at, n, stream.data.get() + length);
    DrawProgressMark(p);
    if (p < INT16_MAX) ++p;
  }
  stream.size = length;
  return stream;
}

namespace {

// One chunk of a stream: its payload, and where the bytes it stands for go.
struct ChunkPlace {
  const uint8_t* payload;
  size_t length;
  uint8_t kind;
  size_t offset;
  size_t size;
};

// The chunks of a stream with the place of each one's bytes (a raw chunk's payload length, a coded
// one's count at the front of its payload); false when the stream ends inside a chunk or a
// payload is too long for its kind.
bool PlaceChunks(const uint8_t* stored, size_t size, std::vector<ChunkPlace>& chunks, size_t* total) {
  *total = 0;
  size_t at = 0;
  while (at < size) {
    if (size - at < 3) return false;
    size_t length = stored[at] | static_cast<size_t>(stored[at + 1]) << 8;
    uint8_t kind = stored[at + 2];
    at += 3;
    if (size - at < length || length > (kind ? kMaxCodedPayload : kMaxRawPayload)) return false;
    if (kind != 0 && length < 3) return false;  // a coded payload starts with its count and table size
    size_t n = kind ? (stored[at] | static_cast<size_t>(stored[at + 1]) << 8) : length;
    chunks.push_back({stored + at, length, kind, *total, n});
    *total += n;
    at += length;
  }
  return true;
}

bool DecodeInPlace(const ChunkPlace& c, uint8_t* out) {
  if (c.kind == 0) {
    std::memcpy(out + c.offset, c.payload, c.length);
    return true;
  }
  return HuffmanDecode(c.payload, c.length, out + c.offset, c.size) == static_cast<long>(c.size);
}

// Decodes the chunks on several threads; each writes only its own place of `out`.
bool DecodeAllInParallel(const std::vector<ChunkPlace>& chunks, uint8_t* out) {
  unsigned workers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 4);
  workers = std::min<unsigned>(workers, static_cast<unsigned>(chunks.size()));
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&]() {
    for (size_t k; ok && (k = next++) < chunks.size();)
      if (!DecodeInPlace(chunks[k], out)) ok = false;
  };
  std::vector<std::thread> helpers;
  for (unsigned w = 1; w < workers; ++w) helpers.emplace_back(work);
  work();
  for (auto& t : helpers) t.join();
  return ok;
}

}  // namespace

bool UnpackStoredData(const uint8_t* stored, size_t size, int16_t type, int32_t oldSize, int16_t* progress,
                      ByteBlock& file, bool parallel, ByteBlock* formBlock) {
  if (oldSize < 0) return false;
  const bool zeroRuns = StoredInZeroRunForm(type);
  std::vector<ChunkPlace> chunks;
  size_t total = 0;
  DrawProgressBox(*progress);
  // Nothing is decoded unless the chunks stand for exactly the old size (or, for the zero-run form,
  // for no more than twice it, the longest form a file can have).
  if (!PlaceChunks(stored, size, chunks, &total)) return false;
  if (zeroRuns ? total > 2 * static_cast<size_t>(oldSize) : total != static_cast<size_t>(oldSize)) return false;

  ByteBlock own;
  ByteBlock& form = formBlock ? *formBlock : own;  // the zero-run form
  file.Allocate(static_cast<size_t>(oldSize));
  if (zeroRuns) form.Allocate(total);
  uint8_t* out = zeroRuns ? form.data.get() : file.data.get();
  // Raw chunks are only copied; threads pay where several chunks are coded.
  size_t coded = 0;
  for (const ChunkPlace& c : chunks) coded += c.kind != 0;
  if (parallel && coded >= 4) {
    if (!DecodeAllInParallel(chunks, out)) return false;
    for (size_t k = 0; k < chunks.size(); ++k) {
      DrawProgressMark(*progress);
      if (*progress < INT16_MAX) ++*progress;
    }
  } else {
    for (const ChunkPlace& c : chunks) {
      if (!DecodeInPlace(c, out)) return false;
      DrawProgressMark(*progress);
      if (*progress < INT16_MAX) ++*progress;
    }
  }
  if (zeroRuns) {
    ZeroRunDecoder decoder;
    size_t consumed = 0;
    size_t made = decoder.Decode(form.data.get(), total, &consumed, file.data.get(), file.size);
    // Every byte of the form used, nothing owed: exactly the old size, never more.
    if (consumed != total || decoder.Pending() || made != file.size) return false;
    for (int p = std::max<int>(*progress, 0); p <= 29; ++p) DrawProgressMark(static_cast<int16_t>(p));
  }
  return true;
}

}  // namespace velk
