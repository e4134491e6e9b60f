// The decoder of one coded stream: the code table is checked, turned into a lookup table of the
// first bits (with a small tree for the rare long codes), and the data is decoded from a 64-bit
// bit container refilled a word at a time.
#include <algorithm>
#include <cstring>

#include "compress/huffman.h"

namespace velk {
namespace {

struct TableEntry {
  uint8_t value;
  uint8_t length;
  uint64_t code;  // left-aligned: the bit next to the root is bit 63
};

// The header: n, and the number of distinct values (0 standing for 256). False when too short.
bool ReadHeader(const uint8_t* stream, size_t size, size_t* n, int* distinct) {
  if (size < 3) return false;
  *n = static_cast<size_t>(stream[0]) | static_cast<size_t>(stream[1]) << 8;
  *distinct = stream[2] ? stream[2] : 256;
  return true;
}

long SingleValue(const uint8_t* stream, size_t size, size_t n, uint8_t* out, size_t capacity) {
  if (size < 4 || n > capacity) return -1;
  std::memset(out, stream[3], n);
  return static_cast<long>(n);
}

// A table is consistent when every value appears once and no code is a prefix of another (which
// also rules out a set of codes that is over-full). Lengths were checked while reading.
bool ConsistentCodes(const TableEntry* entries, int count) {
  bool seen[256] = {};
  uint64_t keys[256];
  for (int i = 0; i < count; ++i) {
    if (seen[entries[i].value]) return false;
    seen[entries[i].value] = true;
    keys[i] = entries[i].code | entries[i].length;  // the low 24 bits of a code are free
  }
  // In (code, length) order a prefix always comes right before the codes it starts, or before
  // codes that start with it as well, so neighbours suffice.
  std::sort(keys, keys + count);
  for (int i = 1; i < count; ++i) {
    unsigned shorter = std::min(keys[i - 1] & 0xFF, keys[i] & 0xFF);
    if (((keys[i - 1] ^ keys[i]) >> (64 - shorter)) == 0) return false;
  }
  return true;
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Bits are taken from the top of `bits`. Beyond the stream's last byte the container is filled
// with 0 bits; Overrun tells whether any of those were used.
struct BitContainer {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;     // next byte to load
  uint64_t bits = 0;
  unsigned avail = 0; // valid bits at the top of `bits`

  // Afterwards at least 56 bits are available.
  void Refill() {
    if (pos + 8 <= size) {
      bits |= LoadBigEndian64(data + pos) >> avail;
      pos += (63 - avail) >> 3;
      avail |= 56;
    } else {
      while (avail <= 56) {
        uint64_t byte = pos < size ? data[pos] : 0;
        bits |= byte << (56 - avail);
        ++pos;
        avail += 8;
      }
    }
  }
  uint64_t Peek(unsigned k) const { return bits >> (64 - k); }  // 1 <= k <= 56
  void Skip(unsigned k) {
    bits <<= k;
    avail -= k;
  }
  bool Overrun() const { return pos * 8 - avail > size * 8; }
};

constexpr unsigned kLookupBits = 11;
constexpr uint8_t kLongCode = 0xFF;  // length field of a lookup entry that continues in the tree

// A child in the tree of long codes: 0 none, > 0 a node, < 0 the leaf of value -child - 1.
struct LongNode {
  int16_t child[2];
};

struct Decoder {
  // value | length << 8 | tree node << 16; length 0 marks bits that start no code.
  uint32_t lookup[1u << kLookupBits];
  LongNode nodes[256 * (kMaxCodeLength - kLookupBits) + 2];
  int nodeCount = 1;

  void Build(const TableEntry* entries, int count) {
    std::memset(lookup, 0, sizeof lookup);
    nodeCount = 1;
    for (int i = 0; i < count; ++i) {
      const TableEntry& e = entries[i];
      if (e.length <= kLookupBits) {
        uint32_t first = static_cast<uint32_t>(e.code >> (64 - kLookupBits));
        uint32_t span = 1u << (kLookupBits - e.length);
        uint32_t entry = e.value | static_cast<uint32_t>(e.length) << 8;
        for (uint32_t k = 0; k < span; ++k) lookup[first + k] = entry;
        continue;
      }
      uint32_t prefix = static_cast<uint32_t>(e.code >> (64 - kLookupBits));
      if ((lookup[prefix] >> 8 & 0xFF) != kLongCode)
        lookup[prefix] = static_cast<uint32_t>(kLongCode) << 8 | static_cast<uint32_t>(NewNode()) << 16;
      int node = static_cast<int>(lookup[prefix] >> 16);
      for (unsigned k = kLookupBits; k < e.length; ++k) {
        int bit = static_cast<int>(e.code >> (63 - k) & 1);
        if (k + 1 == e.length) {
          nodes[node].child[bit] = static_cast<int16_t>(-static_cast<int>(e.value) - 1);
        } else {
          if (nodes[node].child[bit] <= 0) nodes[node].child[bit] = static_cast<int16_t>(NewNode());
          node = nodes[node].child[bit];
        }
      }
    }
  }
  int NewNode() {
    nodes[nodeCount] = LongNode{{0, 0}};
    return nodeCount++;
  }
};

// Reads the table into entries; false when a length is out of range or the table is inconsistent.
bool ReadTable(BitContainer& in, int distinct, TableEntry* entries) {
  for (int i = 0; i < distinct; ++i) {
    in.Refill();
    uint32_t head = static_cast<uint32_t>(in.Peek(16));
    in.Skip(16);
    unsigned length = head & 0xFF;
    if (length == 0 || length > kMaxCodeLength) return false;
    entries[i].value = static_cast<uint8_t>(head >> 8);
    entries[i].length = static_cast<uint8_t>(length);
    entries[i].code = in.Peek(length) << (64 - length);
    in.Skip(length);
  }
  return !in.Overrun() && ConsistentCodes(entries, distinct);
}

}  // namespace

long HuffmanDecode(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity) {
  size_t n;
  int distinct;
  if (!ReadHeader(stream, size, &n, &distinct)) return -1;
  if (distinct == 1) return SingleValue(stream, size, n, out, capacity);
  if (n > capacity) return -1;

  BitContainer in{stream + 3, size - 3};
  TableEntry entries[256];
  if (!ReadTable(in, distinct, entries)) return -1;
  static thread_local Decoder decoder;
  decoder.Build(entries, distinct);
  const uint32_t* lookup = decoder.lookup;

  for (size_t i = 0; i < n; ++i) {
    if (in.avail < kMaxCodeLength) {
      in.Refill();
      if (in.pos > in.size + 8) return -1;  // long past the end: damaged, stop early
    }
    uint32_t e = lookup[in.Peek(kLookupBits)];
    unsigned length = e >> 8 & 0xFF;
    if (length && length <= kLookupBits) {
      out[i] = static_cast<uint8_t>(e);
      in.Skip(length);
      continue;
    }
    if (length != kLongCode) return -1;
    in.Skip(kLookupBits);
    int node = static_cast<int>(e >> 16);
    for (;;) {
      int child = decoder.nodes[node].child[in.Peek(1)];
      in.Skip(1);
      if (child < 0) {
        out[i] = static_cast<uint8_t>(-child - 1);
        break;
      }
      if (child == 0) return -1;
      node = child;
    }
  }
  if (in.Overrun()) return -1;
  return static_cast<long>(n);
}

long HuffmanDecodeByBits(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity) {
  size_t n;
  int distinct;
  if (!ReadHeader(stream, size, &n, &distinct)) return -1;
  if (distinct == 1) return SingleValue(stream, size, n, out, capacity);
  if (n > capacity) return -1;

  BitReader in;
  in.data = stream + 3;
  in.size = size - 3;
  TableEntry entries[256];
  for (int i = 0; i < distinct; ++i) {
    entries[i].value = static_cast<uint8_t>(read_8bits(in));
    int length = read_8bits(in);
    if (length == 0 || length > kMaxCodeLength) return -1;
    entries[i].length = static_cast<uint8_t>(length);
    entries[i].code = 0;
    for (int k = 0; k < length; ++k)
      if (read_bit(in)) entries[i].code |= uint64_t{1} << (63 - k);
  }
  if (in.overrun || !ConsistentCodes(entries, distinct)) return -1;

  // Stable exchange sort by length: equal lengths keep the table's order.
  for (int pass = 0; pass < distinct; ++pass)
    for (int i = 0; i + 1 < distinct - pass; ++i)
      if (entries[i].length > entries[i + 1].length) std::swap(entries[i], entries[i + 1]);
  int first[kMaxCodeLength + 1], last[kMaxCodeLength + 1];
  std::fill(first, first + kMaxCodeLength + 1, -1);
  std::fill(last, last + kMaxCodeLength + 1, -1);
  int shortest = 500;
  for (int i = 0; i < distinct; ++i) {
    int length = entries[i].length;
    if (length < shortest) shortest = length;
    if (first[length] < 0) first[length] = i;
    last[length] = i + 1;
  }
  for (size_t i = 0; i < n; ++i) {
    uint64_t code = 0;
    int length = 0;
    while (length < shortest)
      if (read_bit(in)) code |= uint64_t{1} << (63 - length++);
      else ++length;
    for (;;) {
      int match = -1;
      if (first[length] >= 0)
        for (int k = first[length]; k < last[length]; ++k)
          if (entries[k].code == code) {
            match = k;
            break;
          }
      if (match >= 0) {
        out[i] = entries[match].value;
        break;
      }
      if (length == kMaxCodeLength) return -1;
      if (read_bit(in)) code |= uint64_t{1} << (63 - length);
      ++length;
    }
    if (in.overrun) return -1;
  }
  return static_cast<long>(n);
}

}  // namespace velk
