// Byte-level helpers shared by the kit's own format readers and writers: little-endian fields read
// from a bounded span, little-endian fields appended to a byte vector, and one size check that every
// reader uses before it trusts a width, a height or a count taken from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kit/decode_limits.h"

namespace velk::kit {

using Bytes = std::span<const uint8_t>;

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t Le32s(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

// Fields of a record at fixed offsets; a read past the end yields 0 and clears ok(), so a parser can
// read a whole header and check once.
class FieldReader {
 public:
  explicit FieldReader(Bytes bytes) : bytes_(bytes) {}
  uint8_t U8(size_t at) { return Has(at, 1) ? bytes_[at] : 0; }
  uint16_t U16(size_t at) { return Has(at, 2) ? Le16(&bytes_[at]) : 0; }
  uint32_t U32(size_t at) { return Has(at, 4) ? Le32(&bytes_[at]) : 0; }
  int32_t S32(size_t at) { return static_cast<int32_t>(U32(at)); }
  bool ok() const { return ok_; }

 private:
  bool Has(size_t at, size_t n) {
    if (at > bytes_.size() || bytes_.size() - at < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  Bytes bytes_;
  bool ok_ = true;
};

// Appends little-endian fields.
inline void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// True when a * b * c, computed without overflow, is at most `limit`.
inline bool ProductFits(uint64_t a, uint64_t b, uint64_t c, uint64_t limit) {
  if (a == 0 || b == 0 || c == 0) return true;
  if (a > limit || b > limit || c > limit) return false;
  if (a > limit / b) return false;
  uint64_t ab = a * b;
  return ab <= limit / c;
}

// Bytes left in `bytes` from `offset` (0 when the offset is past the end).
inline uint64_t BytesFrom(Bytes bytes, uint64_t offset) {
  return offset >= bytes.size() ? 0 : bytes.size() - offset;
}

// Channel scaling as the formats' published renderings do it: v in [0, 2^bits - 1] to
// round(v * 255 / (2^bits - 1)).
inline uint8_t ScaleChannel(uint32_t v, unsigned bits) {
  if (bits == 0) return 0;
  if (bits == 8) return static_cast<uint8_t>(v);
  uint64_t max = (bits >= 32) ? 0xFFFFFFFFull : ((1ull << bits) - 1);
  return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
}

}  // namespace velk::kit
