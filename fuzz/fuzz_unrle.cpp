// The reverse zero-run pass on any bytes, fed in pieces and into small output blocks, directly or
// through the sink that extraction uses, must give what a plain one-byte-at-a-time reading gives;
// the forward pass of the input must come back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/zero_runs.h"

using namespace velk;

namespace {

std::vector<uint8_t> PlainReverse(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i]) {
      out.push_back(data[i]);
    } else if (i + 1 < size) {
      out.insert(out.end(), data[++i], 0);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Piece sizes from the first byte, so that the fuzzer explores the boundaries.
  const size_t piece = size ? 1 + (data[0] < 128 ? data[0] % 61 : (data[0] - 128) * 64) : 1;
  const size_t room = size > 1 ? 1 + (data[1] < 128 ? data[1] % 300 : (data[1] - 128) * 512) : 1;

  std::vector<uint8_t> expected = PlainReverse(data, size);
  std::vector<uint8_t> got, block(room + 16);
  ZeroRunDecoder decoder;
  size_t at = 0;
  for (;;) {
    size_t n = std::min(piece, size - at);
    size_t used = 0;
    std::memset(block.data() + room, 0xEE, 16);
    // Each piece in a buffer of its own size, so that a read beyond it is caught.
    std::vector<uint8_t> in(data + at, data + at + n);
    size_t produced = decoder.Decode(in.data(), n, &used, block.data(), room);
    if (produced > room || used > n) __builtin_trap();
    for (int k = 0; k < 16; ++k)
      if (block[room + k] != 0xEE) __builtin_trap();
    got.insert(got.end(), block.begin(), block.begin() + static_cast<long>(produced));
    at += used;
    if (at == size && !decoder.Pending()) break;
    if (!produced && !used && n) __builtin_trap();  // no progress
  }
  if (got != expected) __builtin_trap();

  // The same through the sink that extraction uses, in the same pieces and blocks of `room`.
  {
    std::vector<uint8_t> sunk;
    VectorSink out(sunk);
    ZeroRunSink sink(out, room);
    for (at = 0; at < size; at += piece) {
      std::vector<uint8_t> in(data + at, data + std::min(size, at + piece));
      if (!sink.Write(in.data(), in.size())) __builtin_trap();
    }
    if (!sink.Finish() || sunk != expected) __builtin_trap();
  }

  // Forward in pieces, then back.
  std::vector<uint8_t> form, buffer(ZeroRunEncoder::MaxOutput(piece));
  ZeroRunEncoder encoder;
  for (at = 0; at < size; at += piece) {
    size_t n = std::min(piece, size - at);
    std::vector<uint8_t> in(data + at, data + at + n);
    size_t length = encoder.Encode(in.data(), n, buffer.data());
    if (length > ZeroRunEncoder::MaxOutput(n)) __builtin_trap();
    form.insert(form.end(), buffer.begin(), buffer.begin() + static_cast<long>(length));
  }
  size_t length = encoder.Finish(buffer.data());
  form.insert(form.end(), buffer.begin(), buffer.begin() + static_cast<long>(length));
  for (size_t i = 0; i + 1 < form.size(); ++i)
    if (form[i] == 0 && form[++i] == 0) __builtin_trap();  // never a count of 0
  if (PlainReverse(form.data(), form.size()) != std::vector<uint8_t>(data, data + size)) __builtin_trap();
  return 0;
}
