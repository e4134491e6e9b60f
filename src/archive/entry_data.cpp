#include "archive/entry_data.h"

#include <algorithm>
#include <cstring>

#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/zero_runs.h"
#include "graphics/filetypes.h"
#include "state/globals.h"

namespace velk {

bool StoredInZeroRunForm(int16_t type) { return type == kBmp || type == kTga || type == kTif; }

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

bool UnpackStoredData(const uint8_t* stored, size_t size, int16_t type, int32_t oldSize, int16_t* progress,
                      ByteBlock& file) {
  if (oldSize < 0) return false;
  const bool zeroRuns = StoredInZeroRunForm(type);
  file.Allocate(static_cast<size_t>(oldSize));
  size_t made = 0;
  std::vector<uint8_t> chunk(zeroRuns ? kPayloadBuffer : 0);
  ZeroRunDecoder decoder;
  DrawProgressBox(*progress);
  size_t at = 0;
  while (at < size) {
    if (size - at < 3) return false;  // ends inside a chunk header
    size_t length = stored[at] | static_cast<size_t>(stored[at + 1]) << 8;
    uint8_t kind = stored[at + 2];
    at += 3;
    if (size - at < length || length > (kind ? kMaxCodedPayload : kMaxRawPayload)) return false;
    const uint8_t* payload = stored + at;
    at += length;
    // Decode straight into the file where no zero runs follow, and never past its old size.
    uint8_t* out = zeroRuns ? chunk.data() : file.data.get() + made;
    size_t room = zeroRuns ? chunk.size() : file.size - made;
    long n;
    if (kind == 0) {
      if (length > room) return false;
      std::memcpy(out, payload, length);
      n = static_cast<long>(length);
    } else {
      n = HuffmanDecode(payload, length, out, room);
      if (n < 0) return false;
    }
    DrawProgressMark(*progress);
    if (*progress < INT16_MAX) ++*progress;
    if (!zeroRuns) {
      made += static_cast<size_t>(n);
      continue;
    }
    size_t consumed = 0;
    made += decoder.Decode(out, static_cast<size_t>(n), &consumed, file.data.get() + made, file.size - made);
    if (consumed < static_cast<size_t>(n) || decoder.Pending()) return false;  // more than the old size
  }
  if (made != file.size) return false;
  if (zeroRuns)
    for (int p = std::max<int>(*progress, 0); p <= 29; ++p) DrawProgressMark(static_cast<int16_t>(p));
  return true;
}

}  // namespace velk
