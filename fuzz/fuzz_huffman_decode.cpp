// The Huffman decoder on any bytes: it must never crash, hang or write beyond its room; the
// table-driven decoder must agree with the bit-by-bit search, and two or four streams decoded side
// by side with each decoded alone. The input is also coded as a chunk and must come back, with the
// fast coder's bytes equal to the bit writer's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/huffman.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> out(kMaxChunk + 64), other(kMaxChunk + 64);
  // A capacity from the input, so that a short output buffer is tried too.
  size_t capacity = size >= 3 && (data[size - 1] & 1) ? size * 4 % (kMaxChunk + 1) : kMaxChunk;
  std::memset(out.data() + capacity, 0xEE, 64);
  long n = HuffmanDecode(data, size, out.data(), capacity);
  for (int k = 0; k < 64; ++k)
    if (out[capacity + k] != 0xEE) __builtin_trap();
  if (n > static_cast<long>(capacity)) __builtin_trap();
  // The bit-by-bit decoder is slow; compare where n is small.
  if (size >= 2 && (data[0] | data[1] << 8) <= 1024) {
    long m = HuffmanDecodeByBits(data, size, other.data(), capacity);
    if (m != n) __builtin_trap();
    if (n > 0 && std::memcmp(out.data(), other.data(), static_cast<size_t>(n)) != 0) __builtin_trap();
  }

  // Split in two streams, decoded side by side: each must give what it gives alone.
  if (size >= 6) {
    static std::vector<uint8_t> a(kMaxChunk), b(kMaxChunk), single(kMaxChunk);
    size_t cut = 3 + data[2] % (size - 5);
    DecodeJob pair[2] = {{data, cut, a.data(), kMaxChunk, 0}, {data + cut, size - cut, b.data(), kMaxChunk, 0}};
    HuffmanDecodeMany(pair, 2);
    DecodeJob& x = pair[0];
    DecodeJob& y = pair[1];
    long rx = HuffmanDecode(data, cut, single.data(), kMaxChunk);
    if (rx != x.result || (rx > 0 && std::memcmp(a.data(), single.data(), static_cast<size_t>(rx)) != 0))
      __builtin_trap();
    long ry = HuffmanDecode(data + cut, size - cut, single.data(), kMaxChunk);
    if (ry != y.result || (ry > 0 && std::memcmp(b.data(), single.data(), static_cast<size_t>(ry)) != 0))
      __builtin_trap();
  }

  // Cut in four, decoded four side by side: the same again.
  if (size >= 12) {
    static std::vector<uint8_t> outs[4] = {std::vector<uint8_t>(kMaxChunk), std::vector<uint8_t>(kMaxChunk),
                                           std::vector<uint8_t>(kMaxChunk), std::vector<uint8_t>(kMaxChunk)};
    static std::vector<uint8_t> single(kMaxChunk);
    size_t cuts[5] = {0, 0, 0, 0, size};
    for (int k = 1; k < 4; ++k) {
      size_t span = std::max<size_t>((size - cuts[k - 1]) / static_cast<size_t>(5 - k), 1);
      cuts[k] = cuts[k - 1] + 1 + data[k] % span;
    }
    DecodeJob jobs[4];
    for (int k = 0; k < 4; ++k) jobs[k] = {data + cuts[k], cuts[k + 1] - cuts[k], outs[k].data(), kMaxChunk, 0};
    HuffmanDecodeMany(jobs, 4);
    for (int k = 0; k < 4; ++k) {
      long r = HuffmanDecode(data + cuts[k], cuts[k + 1] - cuts[k], single.data(), kMaxChunk);
      if (r != jobs[k].result || (r > 0 && std::memcmp(outs[k].data(), single.data(), static_cast<size_t>(r)) != 0))
        __builtin_trap();
    }
  }

  if (size == 0 || size > kMaxChunk) return 0;
  static std::vector<uint8_t> coded(MaxCodedSize(kMaxChunk)), slow(MaxCodedSize(kMaxChunk));
  size_t length = HuffmanEncode(data, size, coded.data());
  if (size <= 300) {
    size_t slowLength = HuffmanEncodeByBits(data, size, slow.data());
    if (slowLength != length || std::memcmp(coded.data(), slow.data(), length) != 0) __builtin_trap();
  }
  if (HuffmanDecode(coded.data(), length, out.data(), size) != static_cast<long>(size)) __builtin_trap();
  if (std::memcmp(out.data(), data, size) != 0) __builtin_trap();

  // The input in four parts, coded and decoded four side by side, must come back too; with the
  // last byte of each coded part flipped, each result must be what decoding it alone gives.
  if (size >= 8) {
    static std::vector<uint8_t> parts[4], backs[4];
    DecodeJob jobs[4];
    for (int flip = 0; flip < 2; ++flip) {
      for (int k = 0; k < 4; ++k) {
        size_t from = size * static_cast<size_t>(k) / 4, to = size * static_cast<size_t>(k + 1) / 4;
        parts[k].resize(MaxCodedSize(to - from));
        parts[k].resize(HuffmanEncode(data + from, to - from, parts[k].data()));
        if (flip) parts[k].back() ^= 0x01;
        backs[k].resize(kMaxChunk);
        jobs[k] = {parts[k].data(), parts[k].size(), backs[k].data(), kMaxChunk, 0};
      }
      HuffmanDecodeMany(jobs, 4);
      for (int k = 0; k < 4; ++k) {
        size_t from = size * static_cast<size_t>(k) / 4, to = size * static_cast<size_t>(k + 1) / 4;
        if (!flip) {
          if (jobs[k].result != static_cast<long>(to - from)) __builtin_trap();
          if (std::memcmp(backs[k].data(), data + from, to - from) != 0) __builtin_trap();
        } else {
          long r = HuffmanDecode(parts[k].data(), parts[k].size(), out.data(), kMaxChunk);
          if (r != jobs[k].result || (r > 0 && std::memcmp(out.data(), backs[k].data(), static_cast<size_t>(r)) != 0))
            __builtin_trap();
        }
      }
    }
  }
  return 0;
}
