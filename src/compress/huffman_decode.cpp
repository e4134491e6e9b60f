// The decoder of one coded stream: the code table is checked, turned into a lookup table of the
// first bits (with a small tree for the rare long codes), and the data is decoded from a 64-bit
// bit container refilled a word at a time. Several streams decode side by side, so that their
// independent chains of lookups overlap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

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
// also rules out a set of codes that is over-full). Lengths were checked while reading. This is
// the bit-by-bit decoder's check; the table-driven decoder finds the same faults while it fills
// its tables.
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

// On x86-64 the decoding loops are also built for processors with BMI2 and AVX2 (shifts by a
// register without the count in CL), about 7% faster. The variant is chosen through a pointer set
// on the first decode, not by the loader (an ifunc resolver would run before a sanitizer's
// runtime is ready, and crash it).
#if defined(__x86_64__) && defined(__GNUC__)
#define VELK_DECODE_BMI2 1
#endif

constexpr unsigned kLookupBits = 11;
constexpr unsigned kMaxPerEntry = 4;  // codes one lookup entry can hold
constexpr unsigned kSingleBits = 12;

// A child in the tree of long codes: 0 none, > 0 a node, < 0 the leaf of value -child - 1.
struct LongNode {
  int16_t child[2];
};

// A lookup entry, indexed by the next 11 bits of the stream:
//   bits  0-7   the bits the entry's codes take together (low, so a shift can use it as it is)
//   bits  8-15  how many codes (0: the bits start no code of at most 11 bits)
//   bits 16-23  the length of the first code
//   bits 32-63  the values of up to four whole codes among those bits, first code first in memory
// With a count of 0, bits 16-31 hold kLongFlag and the root of the tree of the longer codes that
// start with these bits, or 0 when no code starts with them.
struct Tables {
  uint64_t lookup[1u << kLookupBits];
  // The codes of at most 12 bits one to an entry, indexed by the next 12 bits: the code's length
  // in the low byte (0: no such code starts here), its value in the high byte. Small enough that
  // four lanes' tables stay in the first-level cache together.
  uint16_t single[1u << kSingleBits];
  LongNode nodes[256 * (kMaxCodeLength - kLookupBits) + 2];
  int nodeCount = 1;
  bool multiple = false;  // lookup entries hold several codes: short codes are common

  static constexpr uint64_t kLongFlag = 0x8000;

  static uint64_t Entry(const uint8_t* values, uint64_t count, uint64_t bits, uint64_t firstLength) {
    uint32_t packed = 0;
    std::memcpy(&packed, values, static_cast<size_t>(count));
    return uint64_t{packed} << 32 | bits | count << 8 | firstLength << 16;
  }

  // Fills the tables. False when one code is a prefix of another (or equal to it): such a code
  // finds its bits taken already, by a shorter code or by a longer one, which also rules out a
  // set of codes that is over-full.
  bool Build(const TableEntry* entries, int count) {
    std::memset(lookup, 0, sizeof lookup);
    nodeCount = 1;
    // The model's mean code length, the sum of length x 2^-length (here in units of 2^-40):
    // below 5 bits one lookup holds two codes or more often enough to pay for the larger table.
    uint64_t meanLength = 0;
    for (int i = 0; i < count; ++i) {
      const TableEntry& e = entries[i];
      meanLength += uint64_t{e.length} << (kMaxCodeLength - e.length);
      uint32_t first = static_cast<uint32_t>(e.code >> (64 - kLookupBits));
      if (e.length <= kLookupBits) {
        uint32_t span = 1u << (kLookupBits - e.length);
        uint64_t entry = Entry(&e.value, 1, e.length, e.length);
        uint64_t taken = 0;
        for (uint32_t k = 0; k < span; ++k) {
          taken |= lookup[first + k];
          lookup[first + k] = entry;
        }
        if (taken) return false;
        continue;
      }
      uint64_t& root = lookup[first];
      if (root >> 8 & 0xFF) return false;  // a short code is a prefix of this one
      if (!root) root = (kLongFlag | NewNode()) << 16;
      int node = static_cast<int>(root >> 16 & ~kLongFlag);
      for (unsigned k = kLookupBits; k < e.length; ++k) {
        int16_t& child = nodes[node].child[e.code >> (63 - k) & 1];
        if (child < 0) return false;  // a shorter long code is a prefix of this one
        if (k + 1 == e.length) {
          if (child != 0) return false;  // this code is a prefix of another, or equal to it
          child = static_cast<int16_t>(-static_cast<int>(e.value) - 1);
        } else {
          if (child == 0) child = static_cast<int16_t>(NewNode());
          node = child;
        }
      }
    }
    multiple = meanLength <= uint64_t{5} << kMaxCodeLength;
    if (multiple) {
      AddFollowingCodes();
      return true;
    }
    // Only lanes without several codes a lookup use the table of single codes.
    std::memset(single, 0, sizeof single);
    for (int i = 0; i < count; ++i) {
      const TableEntry& e = entries[i];
      if (e.length > kSingleBits) continue;
      uint32_t first = static_cast<uint32_t>(e.code >> (64 - kSingleBits));
      uint16_t entry = static_cast<uint16_t>(e.length | e.value << 8);
      for (uint32_t k = 0; k < (1u << (kSingleBits - e.length)); ++k) single[first + k] = entry;
    }
    return true;
  }

  // Extends every entry by the whole codes that follow the first inside its 11 bits. The codes
  // of one entry are decoded from the single-code entries of the bits that remain.
  void AddFollowingCodes() {
    uint64_t single[1u << kLookupBits];
    std::memcpy(single, lookup, sizeof lookup);
    constexpr uint32_t kMask = (1u << kLookupBits) - 1;
    for (uint32_t index = 0; index <= kMask; ++index) {
      uint64_t first = single[index];
      if (!(first >> 8 & 0xFF)) continue;
      uint8_t values[kMaxPerEntry];
      unsigned used = static_cast<unsigned>(first & 0xFF);
      unsigned count = 1;
      values[0] = static_cast<uint8_t>(first >> 32);
      while (count < kMaxPerEntry) {
        uint64_t next = single[(index << used) & kMask];
        unsigned length = static_cast<unsigned>(next & 0xFF);
        if (!(next >> 8 & 0xFF) || used + length > kLookupBits) break;
        values[count++] = static_cast<uint8_t>(next >> 32);
        used += length;
      }
      if (count > 1) lookup[index] = Entry(values, count, used, static_cast<unsigned>(first & 0xFF));
    }
  }

  int NewNode() {
    nodes[nodeCount] = LongNode{{0, 0}};
    return nodeCount++;
  }
};

// One stream being decoded: its bit container, its output and its tables. Bits are taken from
// the top of `bits`; beyond the stream's last byte the container is filled with 0 bits, and
// Overrun tells whether any of those were used.
struct Lane {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;      // next byte to load
  uint64_t bits = 0;
  unsigned avail = 0;  // valid bits at the top of `bits`
  uint8_t* out = nullptr;
  uint8_t* end = nullptr;
  const Tables* tables = nullptr;
  bool failed = false;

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
  void Fail() {
    failed = true;
    end = out;
  }

  // Exactly one code, long ones included, with every check.
  void DecodeOne() {
    Refill();
    if (pos > size + 8) return Fail();  // long past the end: damaged, stop early
    uint64_t e = tables->lookup[Peek(kLookupBits)];
    if (e >> 8 & 0xFF) {
      *out++ = static_cast<uint8_t>(e >> 32);
      Skip(static_cast<unsigned>(e >> 16 & 0xFF));
      return;
    }
    if (!(e >> 16 & Tables::kLongFlag)) return Fail();
    Skip(kLookupBits);
    int node = static_cast<int>(e >> 16 & ~Tables::kLongFlag);
    for (;;) {  // at most 29 more bits, and at least 45 are there
      int child = tables->nodes[node].child[Peek(1)];
      Skip(1);
      if (child < 0) {
        *out++ = static_cast<uint8_t>(-child - 1);
        return;
      }
      if (child == 0) return Fail();
      node = child;
    }
  }

  void Tail() {
    while (out < end) DecodeOne();
  }
  // After a step that ended on bits without a short code, the code there.
  void TakeSpecial() {
    if (out < end && !(tables->lookup[Peek(kLookupBits)] >> 8 & 0xFF)) DecodeOne();
  }
  long Result(size_t n) const { return failed || Overrun() ? -1 : static_cast<long>(n); }
};

// The state of a lane that the fast loop keeps in registers. The lane itself is only touched on
// the rare paths (a long code, damage), which take the state back and forth.
struct Hot {
  uint64_t bits;
  // Its low 6 bits are the bits available. Whole entries are subtracted from it: an entry's
  // other fields lie at bit 8 and above, so they only ever change the bits above those 6.
  uint64_t avail;
  const uint8_t* p;  // next byte to load
  uint8_t* out;
  const uint64_t* lookup;

  Hot() = default;
  explicit Hot(const Lane& lane) { Take(lane); }
  void Save(Lane& lane) const {
    lane.bits = bits;
    lane.avail = static_cast<unsigned>(avail & 63);
    lane.pos = static_cast<size_t>(p - lane.data);
    lane.out = out;
  }
  void Take(const Lane& lane) {
    bits = lane.bits;
    avail = lane.avail;
    p = lane.data + lane.pos;
    out = lane.out;
    lookup = lane.tables->lookup;
  }

  // Four lookups after one refill. An entry that holds no code has length 0 and count 0, so the
  // lookups after it find it again and change nothing; the last one tells, and the caller has
  // DecodeOne take that code (a long one, or damage). Returns 1 then, else 0.
  inline __attribute__((always_inline)) unsigned Step() {
    unsigned have = static_cast<unsigned>(avail & 63);
    bits |= LoadBigEndian64(p) >> have;
    p += (63 - have) >> 3;
    avail = have | 56;
    uint64_t e = 0;
    for (int k = 0; k < 4; ++k) {
      e = lookup[bits >> (64 - kLookupBits)];
      uint32_t values = static_cast<uint32_t>(e >> 32);
      std::memcpy(out, &values, 4);
      out += e >> 8 & 0xFF;
      bits <<= (e & 63);  // the low byte is the length: no masking on the chain of lookups
      avail -= e;
    }
    return (e >> 8 & 0xFF) == 0;
  }
};

// How many steps a lane can take without a check: each step loads 8 bytes at most 7 bytes further
// on, and writes 16 bytes at most.
size_t SafeSteps(const Lane& lane) {
  if (lane.pos + 8 > lane.size) return 0;
  return std::min((lane.size - lane.pos - 8) / 7 + 1, static_cast<size_t>(lane.end - lane.out) / 16);
}

// The fast steps of lanes side by side, while all of them can take steps; then the caller takes
// each lane on alone. Each lane's state is a local of its own, so that all of it stays in
// registers.
template <typename... Lanes>
inline __attribute__((always_inline)) void RunSideBySide(Lanes&... lanes) {
  for (;;) {
    size_t steps = std::min({SafeSteps(lanes)...});
    if (!steps) return;
    unsigned special = 0;
    [&](auto... hot) {
      for (; steps && !special; --steps) special = (hot.Step() | ...);
      (hot.Save(lanes), ...);
    }(Hot(lanes)...);
    if (special) (SpecialCode(lanes), ...);
  }
}

inline void SpecialCode(Lane& lane) { lane.TakeSpecial(); }

// Where the next bit of a lane is, counted in bits from the start of its data, and back.
inline uint64_t BitPosition(const Lane& lane) { return lane.pos * 8 - lane.avail; }
inline void SeekBits(Lane& lane, uint64_t at) {
  lane.pos = static_cast<size_t>(at >> 3);
  lane.bits = 0;
  lane.avail = 0;
  lane.Refill();
  lane.Skip(static_cast<unsigned>(at & 7));
}

// Up to four lanes, one code a lookup. A step loads the next 8 bytes of a lane afresh from its bit
// position (at least 57 bits) and takes four codes of at most 12 bits from them.
constexpr unsigned kCodesPerLoad = 4;

// How many such steps a lane can take without a check: the load stays inside the data, and
// the step writes four bytes.
size_t LaneSteps(const Lane& lane, uint64_t at) {
  if (lane.size < 8 || lane.failed) return 0;
  uint64_t last = (lane.size - 8) * 8;  // the last bit position a load may start from
  if (at > last) return 0;
  return std::min<size_t>((last - at) / (kCodesPerLoad * kSingleBits) + 1,
                          static_cast<size_t>(lane.end - lane.out) / kCodesPerLoad);
}

struct LaneState {
  uint64_t at;
  const uint8_t* data;
  uint8_t* out;
  const uint16_t* single;
};

// One step of one lane of RunLanes. When the codes run into bits without a short code (an entry
// without a code finds itself again, so the last entry tells for all of them), the lane is left as
// it was and the step returns false.
inline __attribute__((always_inline)) bool LaneStep(LaneState& s) {
  uint64_t bits = LoadBigEndian64(s.data + (s.at >> 3)) << (s.at & 7);
  uint32_t sum = 0, e = 0;
#pragma GCC unroll 4
  for (unsigned k = 0; k < kCodesPerLoad; ++k) {
    e = s.single[bits >> (64 - kSingleBits)];
    s.out[k] = static_cast<uint8_t>(e >> 8);
    bits <<= (e & 63);
    sum += e;  // the lengths add up in the low byte: four of them are at most 48
  }
  if (__builtin_expect((e & 0xFF) == 0, 0)) return false;
  s.at += sum & 0xFF;
  s.out += kCodesPerLoad;
  return true;
}

template <int N>
inline __attribute__((always_inline)) void RunLanes(Lane* lanes) {
  for (;;) {
    LaneState s[N];
    size_t steps = SIZE_MAX;
    for (int k = 0; k < N; ++k) {
      s[k] = LaneState{BitPosition(lanes[k]), lanes[k].data, lanes[k].out, lanes[k].tables->single};
      steps = std::min(steps, LaneSteps(lanes[k], s[k].at));
    }
    if (!steps) return;
    unsigned stalled = 0;  // bit k: lane k met a code the step cannot take
    for (; steps && !stalled; --steps)
#pragma GCC unroll 4
      for (int k = 0; k < N; ++k)
        if (!LaneStep(s[k])) stalled |= 1u << k;
    for (int k = 0; k < N; ++k) {
      lanes[k].out = s[k].out;
      SeekBits(lanes[k], s[k].at);
      // A stalled lane takes its next codes one by one, long ones included.
      if (stalled >> k & 1)
        for (unsigned j = 0; j < kCodesPerLoad && lanes[k].out < lanes[k].end; ++j) lanes[k].DecodeOne();
    }
  }
}

// Reads the table into entries; false when a length is out of range or the table is cut short.
bool ReadTable(Lane& in, int distinct, TableEntry* entries) {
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
  return !in.Overrun();
}

// Sets a lane up for one stream: header, table, tables. Returns false with *result set when the
// stream is done already (one value, or refused).
bool StartLane(Lane& lane, Tables& tables, const uint8_t* stream, size_t size, uint8_t* out,
               size_t capacity, long* result) {
  size_t n;
  int distinct;
  *result = -1;
  if (!ReadHeader(stream, size, &n, &distinct)) return false;
  if (distinct == 1) {
    *result = SingleValue(stream, size, n, out, capacity);
    return false;
  }
  if (n > capacity) return false;
  lane = Lane{};
  lane.data = stream + 3;
  lane.size = size - 3;
  TableEntry entries[256];
  if (!ReadTable(lane, distinct, entries)) return false;
  bool seen[256] = {};
  for (int i = 0; i < distinct; ++i) {
    if (seen[entries[i].value]) return false;  // a value given twice
    seen[entries[i].value] = true;
  }
  if (!tables.Build(entries, distinct)) return false;
  lane.tables = &tables;
  lane.out = out;
  lane.end = out + n;
  *result = static_cast<long>(n);
  return true;
}

constexpr int kMaxLanes = 4;
Tables& LaneTablesAt(int k);

}  // namespace

namespace {

inline __attribute__((always_inline)) long DecodeOneBody(const uint8_t* stream, size_t size, uint8_t* out,
                                                         size_t capacity) {
  Lane lane;
  long n;
  if (!StartLane(lane, LaneTablesAt(0), stream, size, out, capacity, &n)) return n;
  RunSideBySide(lane);
  lane.Tail();
  return lane.Result(static_cast<size_t>(n));
}

Tables& LaneTablesAt(int k) {
  // On the heap, made on a thread's first decode: as thread-local data they would be allocated
  // and cleared for every thread at its start, the main thread's before main, decoding or not.
  static thread_local std::unique_ptr<Tables[]> tables;
  if (!tables) tables.reset(new Tables[kMaxLanes]);
  return tables[k];
}

inline __attribute__((always_inline)) void DecodeManyBody(DecodeJob* jobs, int count) {
  for (int at = 0; at < count; at += kMaxLanes) {
    Lane lanes[kMaxLanes];
    long results[kMaxLanes];
    int running = 0;
    int index[kMaxLanes];
    for (int k = 0; k < kMaxLanes && at + k < count; ++k) {
      DecodeJob& job = jobs[at + k];
      if (StartLane(lanes[running], LaneTablesAt(running), job.stream, job.size, job.out, job.capacity,
                    &results[k]))
        index[running++] = k;
      else
        job.result = results[k];
    }
    // Independent chains of table lookups keep the processor busy where one would stall.
    // Where codes are short, one lookup of two lanes takes several codes; elsewhere four lanes of
    // one code a lookup do better.
    if (!std::any_of(lanes, lanes + running, [](const Lane& l) { return l.tables->multiple; })) {
      if (running == 4) RunLanes<4>(lanes);
      if (running == 3) RunLanes<3>(lanes);
      if (running >= 2) RunLanes<2>(lanes);
      if (running == 4) RunLanes<2>(lanes + 2);
    }
    if (running >= 2) RunSideBySide(lanes[0], lanes[1]);
    if (running == 4) RunSideBySide(lanes[2], lanes[3]);
    for (int r = 0; r < running; ++r) {
      Lane& lane = lanes[r];
      RunSideBySide(lane);
      lane.Tail();
      DecodeJob& job = jobs[at + index[r]];
      job.result = lane.Result(static_cast<size_t>(results[index[r]]));
    }
  }
}

long DecodeOneDefault(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity) {
  return DecodeOneBody(stream, size, out, capacity);
}
void DecodeManyDefault(DecodeJob* jobs, int count) { DecodeManyBody(jobs, count); }
#ifdef VELK_DECODE_BMI2
__attribute__((target("avx2,bmi,bmi2"))) long DecodeOneBmi2(const uint8_t* stream, size_t size, uint8_t* out,
                                                            size_t capacity) {
  return DecodeOneBody(stream, size, out, capacity);
}
__attribute__((target("avx2,bmi,bmi2"))) void DecodeManyBmi2(DecodeJob* jobs, int count) {
  DecodeManyBody(jobs, count);
}
#endif

struct Decoders {
  long (*one)(const uint8_t*, size_t, uint8_t*, size_t);
  void (*many)(DecodeJob*, int);
};

const Decoders& Chosen() {
  static const Decoders chosen = [] {
#ifdef VELK_DECODE_BMI2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
      return Decoders{DecodeOneBmi2, DecodeManyBmi2};
#endif
    return Decoders{DecodeOneDefault, DecodeManyDefault};
  }();
  return chosen;
}

}  // namespace

long HuffmanDecode(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity) {
  return Chosen().one(stream, size, out, capacity);
}

void HuffmanDecodeMany(DecodeJob* jobs, int count) { Chosen().many(jobs, count); }

void HuffmanDecodePair(DecodeJob& first, DecodeJob& second) {
  DecodeJob jobs[2] = {first, second};
  HuffmanDecodeMany(jobs, 2);
  first.result = jobs[0].result;
  second.result = jobs[1].result;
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
