// The Huffman coder of one chunk, in memory: the coded stream (n, the count of distinct values, then
// one continuous bit stream of the code table and the data, most significant bit first) and back.
//
// The tree is built the one way the archive's bytes depend on: the two nodes taken for each merge
// are the lowest-index nodes of least weight, leaves first in ascending byte value, inner nodes in
// the order they were made. The fast build below takes the same nodes as a scan of the whole node
// table would; BuildHuffmanTreeByScan is that scan, kept to check it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velk {

constexpr size_t kMaxChunk = 65535;        // n is a 16-bit field
constexpr int kMaxCodeLength = 40;         // the decoder's tables hold lengths 1 to 40
// Room for any stream the coder makes of a chunk of n bytes: prefix, table (at most 256 entries
// of 16 + 22 bits), data (never more than 8 bits a byte on average), fill, and slack for the
// word-at-a-time writer.
constexpr size_t MaxCodedSize(size_t n) { return 3 + 1 + (256 * (16 + 22) + 7) / 8 + n + 16; }

// One node of the code tree; leaves first (ascending byte value), then inner nodes, root last.
struct HuffNode {
  int16_t symbol = -1;   // byte value of a leaf, -1 for an inner node
  uint8_t active = 0;    // still waits to be merged
  int16_t left = -1;     // child taken first
  int16_t right = -1;    // child taken second
  int32_t weight = 0;
};

struct HuffTree {
  std::array<HuffNode, 511> nodes;
  int count = 0;                         // nodes in use
  std::array<uint32_t, 256> code{};      // code of each value, the bit next to the root highest
  std::array<uint8_t, 256> length{};     // 0 for a value that does not occur
};

// Builds the tree and the codes from the 256 frequencies (the sum must fit 16 bits). With one
// value only there is no tree: that leaf gets length 0.
void BuildHuffmanTree(const uint32_t* frequency, HuffTree& tree);
// The same tree by the literal scans: every merge scans the node table twice for the least weight,
// every code walks up from its leaf searching for parents. Slow; for checking BuildHuffmanTree.
void BuildHuffmanTreeByScan(const uint32_t* frequency, HuffTree& tree);

// Codes data[0..n) (1 <= n <= 65535) into out, which must hold MaxCodedSize(n) bytes. Returns the
// size of the coded stream.
size_t HuffmanEncode(const uint8_t* data, size_t n, uint8_t* out);
// The same stream when coding pays (CodingPaid below), else 0 and nothing written: the decision
// is made from the exact size of the stream before it is written.
size_t HuffmanEncodeIfPaid(const uint8_t* data, size_t n, uint8_t* out);
// Whether coding a chunk of n bytes paid: n is greater than the bytes that went through the bit
// writer, which are the stream less its 3-byte prefix, and none for a one-value chunk (its value
// byte is written directly), so such a chunk always pays.
inline bool CodingPaid(size_t n, const uint8_t* stream, size_t size) {
  return n > (stream[2] == 1 ? 0 : size - 3);
}
// The same stream through write_8bits and write_bit, one bit at a time (for checking).
size_t HuffmanEncodeByBits(const uint8_t* data, size_t n, uint8_t* out);

// Decodes one coded stream of `size` bytes into out (room for `capacity` bytes). Returns the
// number of bytes written, n, or -1 when the stream is damaged: it ends early, its table is
// inconsistent (a length of 0 or above 40, a value given twice, codes of which one is a prefix
// of another), its bits match no code, or n exceeds the capacity. Bytes after the stream's last
// bit are ignored. Nothing beyond out[capacity - 1] is ever written.
long HuffmanDecode(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity);
// One stream for HuffmanDecodeMany, and its result as HuffmanDecode gives it.
struct DecodeJob {
  const uint8_t* stream;
  size_t size;
  uint8_t* out;
  size_t capacity;
  long result;
};
// Any number of streams, up to four at a time side by side: independent chains of lookups run
// nearly as fast as one. Each result is what HuffmanDecode would give.
void HuffmanDecodeMany(DecodeJob* jobs, int count);
// The same by reading one bit at a time and searching the entries of the current length, the
// shortest length first (for checking the table-driven decoder).
long HuffmanDecodeByBits(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity);

// The bit writer: bits are packed from the most significant end of each byte. `count` is the
// number of bytes it has put out.
struct BitWriter {
  uint8_t* out = nullptr;
  size_t count = 0;
  int position = 7;
  uint8_t byte = 0;
};
void write_8bits(BitWriter& writer, int value);  // the low 8 bits, most significant first
void write_bit(BitWriter& writer, int bit);      // any non-zero bit is a 1
void FlushBits(BitWriter& writer);               // puts out a part-filled byte, low bits 0

// The bit reader over a stream in memory. Reading past the end yields 0 bits and sets `overrun`.
struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t next = 0;     // the next byte to fetch
  int position = -1;   // next bit of `byte`; -1: fetch a byte first
  uint8_t byte = 0;
  bool overrun = false;
};
int read_8bits(BitReader& reader);  // 0 to 255, the first bit read the most significant
int read_bit(BitReader& reader);    // 0 or 128

}  // namespace velk
