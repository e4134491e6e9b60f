// The coder of one chunk: frequencies, tree, and the coded stream written a word at a time.
#include <cstring>

#include "compress/huffman.h"

namespace velk {
namespace {

void CountBytes(const uint8_t* data, size_t n, uint32_t* frequency) {
  // Four tables, so that runs of one value do not stall on a single counter.
  uint32_t counts[4][256];
  std::memset(counts, 0, sizeof counts);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < n; ++i) ++counts[0][data[i]];
  for (int v = 0; v < 256; ++v) frequency[v] = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
}

// Bits gather in the low end of a 64-bit word; Flush stores the whole bytes among them, most
// significant first, with one 8-byte store (the output has room beyond the stream for it).
struct WordWriter {
  uint64_t bits = 0;
  unsigned count = 0;  // bits not yet stored
  uint8_t* p;

  void Put(uint32_t code, unsigned length) {
    bits = (bits << length) | code;
    count += length;
  }
  void Flush() {
    if (!count) return;
    uint64_t word = bits << (64 - count);
    for (int k = 0; k < 8; ++k) p[k] = static_cast<uint8_t>(word >> (56 - 8 * k));
    p += count >> 3;
    count &= 7;
  }
  void Finish() {
    Flush();
    if (count) {
      *p++ = static_cast<uint8_t>(bits << (8 - count));
      count = 0;
    }
  }
};

size_t WriteHeader(size_t n, int distinct, uint8_t* out) {
  out[0] = static_cast<uint8_t>(n & 0xFF);
  out[1] = static_cast<uint8_t>(n >> 8);
  out[2] = static_cast<uint8_t>(distinct & 0xFF);  // 256 is written as 0
  return 3;
}

int Distinct(const uint32_t* frequency, int* only) {
  int distinct = 0;
  for (int v = 0; v < 256; ++v)
    if (frequency[v]) {
      ++distinct;
      *only = v;
    }
  return distinct;
}

// The frequencies and the tree of one chunk, and what its stream will take.
struct Model {
  uint32_t frequency[256];
  int distinct = 0;
  int only = 0;
  HuffTree tree;
};

void MakeModel(const uint8_t* data, size_t n, Model& m) {
  CountBytes(data, n, m.frequency);
  m.distinct = Distinct(m.frequency, &m.only);
  if (m.distinct > 1) BuildHuffmanTree(m.frequency, m.tree);
}

// The bytes of the bit stream (table and data) of a model of two values or more.
size_t BitStreamBytes(const Model& m) {
  uint64_t bits = 0;
  for (int v = 0; v < 256; ++v)
    if (m.frequency[v]) bits += 16 + m.tree.length[v] + uint64_t{m.frequency[v]} * m.tree.length[v];
  return static_cast<size_t>((bits + 7) / 8);
}

size_t WriteStream(const uint8_t* data, size_t n, const Model& m, uint8_t* out);

}  // namespace

size_t HuffmanEncode(const uint8_t* data, size_t n, uint8_t* out) {
  Model m;
  MakeModel(data, n, m);
  return WriteStream(data, n, m, out);
}

size_t HuffmanEncodeIfPaid(const uint8_t* data, size_t n, uint8_t* out) {
  Model m;
  MakeModel(data, n, m);
  if (m.distinct > 1 && n <= BitStreamBytes(m)) return 0;
  return WriteStream(data, n, m, out);
}

namespace {

// The stream of a model: table and data. The data's loop is also built for processors with BMI2
// (shifts by a register without the count in CL, about a quarter fewer instructions), chosen on
// the first call as the decoder's is.
inline __attribute__((always_inline)) size_t WriteStreamBody(const uint8_t* data, size_t n, const Model& m,
                                                             uint8_t* out) {
  const uint32_t* frequency = m.frequency;
  const HuffTree& tree = m.tree;
  size_t size = WriteHeader(n, m.distinct, out);
  if (m.distinct == 1) {
    out[size++] = static_cast<uint8_t>(m.only);
    return size;
  }
  WordWriter w{0, 0, out + size};
  unsigned longest = 0;
  for (int v = 0; v < 256; ++v) {
    if (!frequency[v]) continue;
    w.Put(static_cast<uint32_t>(v << 8 | tree.length[v]), 16);
    w.Put(tree.code[v], tree.length[v]);
    w.Flush();
    if (tree.length[v] > longest) longest = tree.length[v];
  }
  // Code and length side by side, so that each byte costs one load.
  uint64_t entry[256];
  for (int v = 0; v < 256; ++v) entry[v] = static_cast<uint64_t>(tree.code[v]) << 8 | tree.length[v];
  auto put = [&](uint8_t byte) { w.Put(static_cast<uint32_t>(entry[byte] >> 8), entry[byte] & 0xFF); };
  size_t i = 0;
  if (longest <= 28) {
    // Four codes are joined into one first, in two independent pairs, so that the accumulator
    // takes one shift and one or for every four bytes, and one store. The four take at most 57
    // bits unless a code is long (over 14 bits, rare where it occurs at all); then the two pairs
    // (at most 56 bits each) are stored one after the other.
    uint64_t bits = w.bits;
    unsigned count = w.count;
    uint8_t* p = w.p;
    auto store = [&] {
      uint64_t word = __builtin_bswap64(bits << (64 - count));
      std::memcpy(p, &word, 8);
      p += count >> 3;
      count &= 7;
    };
    for (; i + 4 <= n; i += 4) {
      uint64_t e0 = entry[data[i]], e1 = entry[data[i + 1]];
      uint64_t e2 = entry[data[i + 2]], e3 = entry[data[i + 3]];
      unsigned l1 = e1 & 0xFF, l3 = e3 & 0xFF;
      uint64_t first = (e0 >> 8) << l1 | e1 >> 8;
      uint64_t second = (e2 >> 8) << l3 | e3 >> 8;
      unsigned firstLength = (e0 & 0xFF) + l1;
      unsigned secondLength = (e2 & 0xFF) + l3;
      unsigned length = firstLength + secondLength;
      if (__builtin_expect(length > 57, 0)) {
        bits = bits << firstLength | first;
        count += firstLength;
        store();
        bits = bits << secondLength | second;
        count += secondLength;
        store();
        continue;
      }
      bits = bits << length | first << secondLength | second;
      count += length;
      store();
    }
    w.bits = bits;
    w.count = count;
    w.p = p;
  }
  for (; i < n; ++i) {
    put(data[i]);
    w.Flush();
  }
  w.Finish();
  return static_cast<size_t>(w.p - out);
}

size_t WriteStreamDefault(const uint8_t* data, size_t n, const Model& m, uint8_t* out) {
  return WriteStreamBody(data, n, m, out);
}
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi,bmi2"))) size_t WriteStreamBmi2(const uint8_t* data, size_t n, const Model& m,
                                                           uint8_t* out) {
  return WriteStreamBody(data, n, m, out);
}
#endif

size_t WriteStream(const uint8_t* data, size_t n, const Model& m, uint8_t* out) {
  using Writer = size_t (*)(const uint8_t*, size_t, const Model&, uint8_t*);
  static const Writer chosen = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) return Writer{WriteStreamBmi2};
#endif
    return Writer{WriteStreamDefault};
  }();
  return chosen(data, n, m, out);
}

}  // namespace

size_t HuffmanEncodeByBits(const uint8_t* data, size_t n, uint8_t* out) {
  uint32_t frequency[256] = {};
  for (size_t i = 0; i < n; ++i) ++frequency[data[i]];
  int only = 0;
  const int distinct = Distinct(frequency, &only);
  size_t size = WriteHeader(n, distinct, out);
  if (distinct == 1) {
    out[size++] = static_cast<uint8_t>(only);
    return size;
  }
  HuffTree tree;
  BuildHuffmanTreeByScan(frequency, tree);
  BitWriter w;
  w.out = out + size;
  auto codeBits = [&](int v) {
    for (int k = tree.length[v] - 1; k >= 0; --k) write_bit(w, (tree.code[v] >> k) & 1);
  };
  for (int v = 0; v < 256; ++v) {
    if (!frequency[v]) continue;
    write_8bits(w, v);
    write_8bits(w, tree.length[v]);
    codeBits(v);
  }
  for (size_t i = 0; i < n; ++i) codeBits(data[i]);
  FlushBits(w);
  return size + w.count;
}

}  // namespace velk
