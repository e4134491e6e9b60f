// The decoder of one coded stream: the code table is checked and turned into a lookup table of
// the first bits (with a sorted list for the rare long codes), and the data is decoded from 8
// bytes loaded afresh at the bit position for every few codes. Several streams decode side by
// side, so that their independent chains of lookups overlap.
#include <algorithm>
#include <cstddef>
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

constexpr unsigned kSingleBits = 12;  // the table of single codes: one lookup, one code
constexpr unsigned kLookupBits = 10;  // the table of several short codes a lookup
constexpr unsigned kMaxPerEntry = 4;  // codes one entry of that table can hold
constexpr unsigned kLookupsPerLoad = 57 / kLookupBits;

// A code longer than the table of single codes, left-aligned (its low 24 bits are free and hold
// the length), and its value.
struct LongCode {
  uint64_t key;
  uint8_t value;
  unsigned length() const { return static_cast<unsigned>(key & 0xFF); }
};

// The tables of one stream. Only the ones the stream's decoding uses are built:
//  - single, always: indexed by the next 12 bits, the code of at most 12 bits that starts there,
//    its length in the low byte and its value in the high byte; 0 where no such code starts (a
//    longer code, found among `longs`, or no code at all). 8 KB, so that four lanes' tables stay
//    in the first-level cache together.
//  - lookup, when short codes are common: indexed by the next 10 bits, every whole code among
//    them (up to four):
//      bits  0-7   the bits those codes take together (low, so a shift can use it as it is)
//      bits  8-15  how many codes (0: the bits start no code of at most 10 bits)
//      bits 16-31  the bits used after each of them (for building the table)
//      bits 32-63  their values, first code first in memory
struct Tables {
  uint16_t single[1u << kSingleBits];
  uint64_t lookup[1u << kLookupBits];
  LongCode longs[256];  // ascending
  int longCount = 0;
  bool multiple = false;  // the lookup table is built and used

  // Fills the tables. False when one code is a prefix of another (or equal to it), which also
  // rules out a set of codes that is over-full.
  inline __attribute__((always_inline)) bool Build(const TableEntry* entries, int count) {
    std::memset(single, 0, sizeof single);
    longCount = 0;
    // The model's mean code length, the sum of length x 2^-length (here in units of 2^-40):
    // below 5 bits one lookup holds two codes or more often enough to pay for the larger table.
    uint64_t meanLength = 0;
    for (int i = 0; i < count; ++i) {
      const TableEntry& e = entries[i];
      meanLength += uint64_t{e.length} << (kMaxCodeLength - e.length);
      if (e.length > kSingleBits) {
        longs[longCount++] = LongCode{e.code | e.length, e.value};
        continue;
      }
      uint32_t first = static_cast<uint32_t>(e.code >> (64 - kSingleBits));
      uint32_t span = 1u << (kSingleBits - e.length);
      uint16_t entry = static_cast<uint16_t>(e.length | e.value << 8);
      uint32_t taken = 0;  // a code met here already: one is a prefix of the other
      for (uint32_t k = 0; k < span; ++k) {
        taken |= single[first + k];
        single[first + k] = entry;
      }
      if (taken) return false;
    }
    if (longCount && !CheckLongCodes()) return false;
    multiple = meanLength <= uint64_t{5} << kMaxCodeLength;
    if (multiple) BuildLookup(entries, count);
    return true;
  }

  // The long codes in order; none may start with a short code or with another long one. In
  // (code, length) order a prefix always comes right before the codes it starts, or before codes
  // that start with it as well, so neighbours suffice.
  bool CheckLongCodes() {
    std::sort(longs, longs + longCount, [](const LongCode& a, const LongCode& b) { return a.key < b.key; });
    for (int i = 0; i < longCount; ++i) {
      if (single[longs[i].key >> (64 - kSingleBits)]) return false;  // a short code is a prefix
      if (i == 0) continue;
      unsigned shorter = std::min(longs[i - 1].length(), longs[i].length());
      if (((longs[i - 1].key ^ longs[i].key) >> (64 - shorter)) == 0) return false;
    }
    return true;
  }

  // The long code `bits` starts with, or null. The candidate is the last code not above the bits.
  const LongCode* FindLong(uint64_t bits) const {
    int low = 0, high = longCount;  // the first code above the bits is in [low, high]
    while (low < high) {
      int middle = (low + high) / 2;
      if ((longs[middle].key & ~uint64_t{0xFF}) <= bits) low = middle + 1;
      else high = middle;
    }
    if (low == 0) return nullptr;
    const LongCode& c = longs[low - 1];
    return ((c.key ^ bits) >> (64 - c.length())) == 0 ? &c : nullptr;
  }

  // Every entry of the lookup table from the codes of 10 bits or less. The entries of w bits
  // that start with a code of l bits are that code followed by the entries of the w - l bits
  // after it, so the entries of every width w from 1 to 10 are made in turn, each range from one
  // code and the entries of a smaller width (kept in `narrower`, those of width w at 2^w): no
  // search and no branch for each entry.
  inline __attribute__((always_inline)) void BuildLookup(const TableEntry* entries, int count) {
    // The codes of 10 bits or less, shortest first, so that each width takes a prefix of them.
    struct Short {
      uint64_t top;   // the code's first bits, left-aligned
      uint64_t code;  // as Prepend takes it
      unsigned length;
    };
    Short shorts[256];
    int upTo[kLookupBits + 2] = {};  // upTo[l + 1]: the codes shorter than l + 1 bits, then where they go
    for (int i = 0; i < count; ++i)
      if (entries[i].length <= kLookupBits) ++upTo[entries[i].length + 1];
    for (unsigned l = 1; l <= kLookupBits + 1; ++l) upTo[l] += upTo[l - 1];
    int place[kLookupBits + 1];
    for (unsigned l = 0; l <= kLookupBits; ++l) place[l] = upTo[l];
    for (int i = 0; i < count; ++i) {
      unsigned length = entries[i].length;
      if (length > kLookupBits) continue;
      shorts[place[length]++] =
          Short{entries[i].code, uint64_t{entries[i].value} << 32 | length * uint64_t{0x11110000}, length};
    }
    uint64_t narrower[1u << kLookupBits];
    narrower[1] = 0;  // width 0: no code
    for (unsigned w = 1; w <= kLookupBits; ++w) {
      uint64_t* level = w == kLookupBits ? lookup : narrower + (1u << w);
      std::memset(level, 0, sizeof(uint64_t) << w);
      for (int i = 0; i < upTo[w + 1]; ++i) {
        const Short& c = shorts[i];
        uint64_t* to = level + (c.top >> (64 - w));
        const uint64_t* after = narrower + (1u << (w - c.length));
        for (uint32_t r = 0; r < (1u << (w - c.length)); ++r) to[r] = Prepend(after[r], c.code);
      }
    }
  }
  // An entry with one code put before the ones of `after` (the last of four is dropped); `code`
  // holds its value at bit 32 and its length in each of the four fields of bits 16-31. Those
  // fields of an entry hold the bits used after each of its codes, the ones beyond its count equal
  // to all it uses, so that the bits used after three codes are always there.
  static uint64_t Prepend(uint64_t after, uint64_t code) {
    uint64_t count = after & 0x700;
    count += 0x100 - (count >> 2 & 0x100);  // one more, at most four
    uint64_t ends = ((after & 0x0FFF0000) << 4) + (code & 0xFFFF0000);
    uint64_t values = (after << 8 & 0xFFFFFF0000000000) | (code & 0xFF00000000);
    return values | ends | count | ends >> 28;
  }
};

// One stream decoded with every check, a code at a time: its bit container, its output and its
// tables. Bits are taken from the top of `bits`; beyond the stream's last byte the container is
// filled with 0 bits, and Overrun tells whether any of those were used.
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

  // Exactly one code, long ones included (at most 40 bits, and at least 56 are there).
  void DecodeOne() {
    Refill();
    if (pos > size + 8) return Fail();  // long past the end: damaged, stop early
    uint16_t e = tables->single[Peek(kSingleBits)];
    if (e) {
      *out++ = static_cast<uint8_t>(e >> 8);
      Skip(e & 0xFF);
      return;
    }
    const LongCode* code = tables->FindLong(bits);
    if (!code) return Fail();
    *out++ = code->value;
    Skip(code->length());
  }

  void Tail() {
    while (out < end) DecodeOne();
  }
  long Result(size_t n) const { return failed || Overrun() ? -1 : static_cast<long>(n); }
};

// Where the next bit of a lane is, counted in bits from the start of its data, and back.
inline uint64_t BitPosition(const Lane& lane) { return lane.pos * 8 - lane.avail; }
inline void SeekBits(Lane& lane, uint64_t at) {
  lane.pos = static_cast<size_t>(at >> 3);
  lane.bits = 0;
  lane.avail = 0;
  lane.Refill();
  lane.Skip(static_cast<unsigned>(at & 7));
}

// The fast steps. A lane's place in its data is one number, its bit address: the address of the
// byte times 8 plus the bit inside it. A step loads the next 8 bytes of a lane afresh from there
// (at least 57 bits) and takes whole codes from them through one of the tables:
//  - single: four codes of at most 12 bits, four bytes;
//  - several: five lookups of at most 10 bits, each one to four codes, at most 20 bytes.
// An entry that holds no code has length 0 and count 0, so the lookups after it find it again
// and change nothing; the last one tells, and the lane takes that step's codes one at a time
// instead (a long code, or damage).
inline uint64_t LoadAtBit(uintptr_t address) {
  return LoadBigEndian64(reinterpret_cast<const uint8_t*>(address >> 3)) << (address & 7);
}

template <bool kSeveral>
struct Kind;

template <>
struct Kind<false> {
  using Entry = uint16_t;
  static constexpr unsigned kStepBits = 4 * kSingleBits;
  static constexpr size_t kStepRoom = 4;      // bytes a step writes
  static constexpr unsigned kSlowCodes = 4;   // codes a step taken one at a time decodes
  static const Entry* Table(const Tables& t) { return t.single; }

  static inline __attribute__((always_inline)) bool Step(uintptr_t& address, uint8_t*& out, const Entry* single) {
    uint64_t bits = LoadAtBit(address);
    uint32_t sum = 0, e = 0;
#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k) {
      e = single[bits >> (64 - kSingleBits)];
      out[k] = static_cast<uint8_t>(e >> 8);
      bits <<= (e & 63);
      sum += e;  // the lengths add up in the low byte: four of them are at most 48
    }
    if (__builtin_expect((e & 0xFF) == 0, 0)) return false;
    address += sum & 0xFF;
    out += 4;
    return true;
  }
};

template <>
struct Kind<true> {
  using Entry = uint64_t;
  static constexpr unsigned kStepBits = kLookupsPerLoad * kLookupBits;
  static constexpr size_t kStepRoom = kLookupsPerLoad * kMaxPerEntry;
  static constexpr unsigned kSlowCodes = 4;
  static const Entry* Table(const Tables& t) { return t.lookup; }

  static inline __attribute__((always_inline)) bool Step(uintptr_t& address, uint8_t*& out, const Entry* lookup) {
    uint64_t bits = LoadAtBit(address);
    uint8_t* o = out;
    uint32_t used = 0;
    uint64_t e = 0;
#pragma GCC unroll 8
    for (unsigned k = 0; k < kLookupsPerLoad; ++k) {
      e = lookup[bits >> (64 - kLookupBits)];
      uint32_t values = static_cast<uint32_t>(e >> 32);
      std::memcpy(o, &values, 4);
      o += e >> 8 & 0xFF;
      bits <<= (e & 63);
      used += static_cast<uint32_t>(e & 0xFF);
    }
    if (__builtin_expect((e >> 8 & 0xFF) == 0, 0)) return false;
    address += used;
    out = o;
    return true;
  }
};

// A step of several short codes that met a code longer than its table's bits is taken again as a
// step of four single codes, which stays within the bits and bytes the first one was given.
template <bool kSeveral>
inline __attribute__((always_inline)) bool SingleInstead(uintptr_t& address, uint8_t*& out, const uint16_t* single) {
  if constexpr (kSeveral) return Kind<false>::Step(address, out, single);
  else return false;
}

// How many steps a lane can take without a check: the load stays inside the data, and the step's
// bytes inside the output.
template <bool kSeveral>
size_t LaneSteps(const Lane& lane, uint64_t at, const uint8_t* out) {
  if (lane.size < 8 || lane.failed) return 0;
  uint64_t last = (lane.size - 8) * 8;  // the last bit position a load may start from
  if (at > last) return 0;
  return std::min<size_t>((last - at) / Kind<kSeveral>::kStepBits + 1,
                          static_cast<size_t>(lane.end - out) / Kind<kSeveral>::kStepRoom);
}

inline uintptr_t BitAddress(const uint8_t* data) { return reinterpret_cast<uintptr_t>(data) * 8; }

// N lanes of one kind side by side, while all of them can take steps: independent chains of
// table lookups keep the processor busy where one would stall. Only the lanes' bit addresses and
// outputs live in the loop (and, when kStride is not 0, the lanes' tables are kStride bytes
// apart, so that one register finds them all). A lane whose step meets bits without a code in its
// table takes that step's codes one at a time, long ones included, outside the loop. Returns
// when one of them cannot go on.
template <bool kSeveral, int N, size_t kStride>
inline __attribute__((always_inline)) void RunLanes(Lane* const* lanes) {
  using K = Kind<kSeveral>;
  uintptr_t address[N];
  uint8_t* out[N];
  const typename K::Entry* table[N];
  for (int k = 0; k < N; ++k) {
    address[k] = BitAddress(lanes[k]->data) + BitPosition(*lanes[k]);
    out[k] = lanes[k]->out;
    table[k] = K::Table(*lanes[k]->tables);
  }
  const char* base = reinterpret_cast<const char*>(table[0]);
  auto tableOf = [&](int k) {
    if constexpr (kStride != 0)
      return reinterpret_cast<const typename K::Entry*>(base + k * kStride);
    else
      return table[k];
  };
  // The single table of a lane, for a step of several short codes that met a longer one.
  auto singleOf = [&](int k) {
    if constexpr (kStride != 0)
      return reinterpret_cast<const uint16_t*>(base + k * kStride - offsetof(Tables, lookup) +
                                               offsetof(Tables, single));
    else
      return lanes[k]->tables->single;
  };
  for (;;) {
    size_t steps = SIZE_MAX;
    for (int k = 0; k < N; ++k)
      steps = std::min(steps, LaneSteps<kSeveral>(*lanes[k], address[k] - BitAddress(lanes[k]->data), out[k]));
    if (!steps) break;
    int slow = -1;
    do {
#pragma GCC unroll 4
      for (int k = 0; k < N; ++k)
        if (!K::Step(address[k], out[k], tableOf(k)) && !SingleInstead<kSeveral>(address[k], out[k], singleOf(k))) {
          slow = k;
          goto out_of_steps;
        }
    } while (--steps);
    continue;
  out_of_steps:
    Lane& lane = *lanes[slow];
    lane.out = out[slow];
    SeekBits(lane, address[slow] - BitAddress(lane.data));
    for (unsigned k = 0; k < K::kSlowCodes && lane.out < lane.end && !lane.failed; ++k) lane.DecodeOne();
    address[slow] = BitAddress(lane.data) + BitPosition(lane);
    out[slow] = lane.out;
  }
  for (int k = 0; k < N; ++k) {
    if (lanes[k]->failed) continue;
    lanes[k]->out = out[k];
    SeekBits(*lanes[k], address[k] - BitAddress(lanes[k]->data));
  }
}

// The lanes of one kind side by side, as many together as still can take steps.
template <bool kSeveral>
inline __attribute__((always_inline)) void RunKind(Lane* lanes, int count) {
  for (;;) {
    Lane* going[4];
    int n = 0;
    for (int k = 0; k < count; ++k)
      if (lanes[k].tables->multiple == kSeveral &&
          LaneSteps<kSeveral>(lanes[k], BitPosition(lanes[k]), lanes[k].out))
        going[n++] = &lanes[k];
    bool together = true;  // the tables one after another, as LaneTablesAt gives them
    for (int k = 1; k < n; ++k) together &= going[k]->tables == going[0]->tables + k;
    switch (n) {
      case 0: return;
      case 1: RunLanes<kSeveral, 1, 0>(going); break;
      case 2: RunLanes<kSeveral, 2, 0>(going); break;
      case 3: RunLanes<kSeveral, 3, 0>(going); break;
      default:
        if (together) RunLanes<kSeveral, 4, sizeof(Tables)>(going);
        else RunLanes<kSeveral, 4, 0>(going);
        break;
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
// stream is done already (one value, or refused). Built into each build of the decoder, so that
// the BMI2 and AVX2 one fills the tables with its wider stores (4 % on flat pictures).
inline __attribute__((always_inline)) bool StartLane(Lane& lane, Tables& tables, const uint8_t* stream,
                                                     size_t size, uint8_t* out, size_t capacity, long* result) {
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

Tables& LaneTablesAt(int k) {
  // On the heap, made on a thread's first decode: as thread-local data they would be allocated
  // and cleared for every thread at its start, the main thread's before main, decoding or not.
  static thread_local std::unique_ptr<Tables[]> tables;
  if (!tables) tables.reset(new Tables[kMaxLanes]);
  return tables[k];
}

inline __attribute__((always_inline)) void Finish(Lane* lanes, int count) {
  RunKind<false>(lanes, count);
  RunKind<true>(lanes, count);
  for (int r = 0; r < count; ++r) lanes[r].Tail();
}

inline __attribute__((always_inline)) long DecodeOneBody(const uint8_t* stream, size_t size, uint8_t* out,
                                                         size_t capacity) {
  Lane lane;
  long n;
  if (!StartLane(lane, LaneTablesAt(0), stream, size, out, capacity, &n)) return n;
  Finish(&lane, 1);
  return lane.Result(static_cast<size_t>(n));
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
    Finish(lanes, running);
    for (int r = 0; r < running; ++r) {
      DecodeJob& job = jobs[at + index[r]];
      job.result = lanes[r].Result(static_cast<size_t>(results[index[r]]));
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
