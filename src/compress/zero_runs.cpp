// The zero-run form, forward and reverse, over blocks in memory.
#include "compress/zero_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velk {
namespace {

// Eight bytes at a time where the machine is little-endian (the first byte is the lowest).
constexpr bool kWords = std::endian::native == std::endian::little;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline void Store64(uint8_t* p, uint64_t w) { std::memcpy(p, &w, 8); }

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Non-zero exactly when a byte of w is 0; its lowest set bit marks the first such byte.
inline uint64_t ZeroBytes(uint64_t w) {
  return (w - 0x0101010101010101ull) & ~w & kHighBits;
}

// The top bit of every byte of w that is 0, and of no other (ZeroBytes may also mark a byte
// after a zero).
inline uint64_t ExactZeroBytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

}  // namespace

size_t ZeroRunEncoder::Encode(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  const uint8_t* p = in;
  const uint8_t* end = in + n;
  if (kWords) {
    // Words without a zero are copied whole, words of zeros counted whole, a mixed word in
    // stretches. Counting several zeros at once changes nothing: a pair 00 FF is due whenever the
    // count reaches 255, and the rest carries.
    while (end - p >= 8) {
      uint64_t w = Load64(p);
      if (!run_ && !ZeroBytes(w)) {
        Store64(o, w);
        o += 8;
        p += 8;
        continue;
      }
      if (w == 0) {
        run_ += 8;
        if (run_ >= 255) {
          *o++ = 0;
          *o++ = 255;
          run_ -= 255;
        }
        p += 8;
        continue;
      }
      // A mixed word, a stretch at a time: zeros join the run (at most one 00 FF is due, the run
      // being below 255 before), and the bytes up to the next zero go out at once.
      const uint64_t zero = ExactZeroBytes(w);
      const uint64_t nonZero = ~zero & kHighBits;
      unsigned at = 0;
      while (at < 8) {
        const uint64_t from = ~uint64_t{0} << (8 * at);
        if (zero >> (8 * at) & 0x80) {
          const uint64_t rest = nonZero & from;
          const unsigned next = rest ? static_cast<unsigned>(std::countr_zero(rest)) / 8 : 8;
          run_ += next - at;
          if (run_ >= 255) {
            *o++ = 0;
            *o++ = 255;
            run_ -= 255;
          }
          at = next;
        } else {
          if (run_) {
            *o++ = 0;
            *o++ = static_cast<uint8_t>(run_);
            run_ = 0;
          }
          const uint64_t rest = zero & from;
          const unsigned next = rest ? static_cast<unsigned>(std::countr_zero(rest)) / 8 : 8;
          // The whole-word store needs room for eight bytes, which only a word before the last
          // one is sure to have (the output may be twice the input).
          if (end - p >= 16)
            Store64(o, w >> (8 * at));
          else
            std::memcpy(o, p + at, next - at);
          o += next - at;
          at = next;
        }
      }
      p += 8;
    }
  }
  while (p < end) {
    if (*p) {
      // Close an open run, then copy the bytes up to the next zero in one go.
      if (run_) {
        *o++ = 0;
        *o++ = static_cast<uint8_t>(run_);
        run_ = 0;
      }
      const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p));
      const uint8_t* stop = zero ? static_cast<const uint8_t*>(zero) : end;
      std::memcpy(o, p, static_cast<size_t>(stop - p));
      o += stop - p;
      p = stop;
      continue;
    }
    // A run of zeros: count it, putting out 00 FF for every complete 255.
    const uint8_t* q = p;
    while (q < end && *q == 0) ++q;
    size_t zeros = static_cast<size_t>(q - p) + run_;
    for (; zeros >= 255; zeros -= 255) {
      *o++ = 0;
      *o++ = 255;
    }
    run_ = static_cast<unsigned>(zeros);
    p = q;
  }
  return static_cast<size_t>(o - out);
}

size_t ZeroRunEncoder::Finish(uint8_t* out) {
  if (!run_) return 0;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(run_);
  run_ = 0;
  return 2;
}

size_t ZeroRunDecoder::Decode(const uint8_t* in, size_t n, size_t* consumed, uint8_t* out,
                              size_t capacity) {
  const uint8_t* p = in;
  const uint8_t* end = in + n;
  uint8_t* o = out;
  uint8_t* oend = out + capacity;
  if (kWords && !afterZero_ && !zerosOwed_) {
    // Words without a zero are copied whole; a pair is put out with one 8-byte store when its
    // count is at most 8. The loop keeps nine bytes of input (a zero in the word's last byte has
    // its count after the word) and room for eight bytes and a whole run.
    while (end - p >= 9 && oend - o >= 8 + 255) {
      uint64_t w = Load64(p);
      uint64_t zeros = ZeroBytes(w);
      Store64(o, w);
      if (!zeros) {
        o += 8;
        p += 8;
        continue;
      }
      unsigned first = static_cast<unsigned>(std::countr_zero(zeros)) / 8;  // p[first] is 0, first < 8
      o += first;
      p += first;
      unsigned k = p[1];
      if (k <= 8)
        Store64(o, 0);
      else
        std::memset(o, 0, k);
      o += k;
      p += 2;
    }
  }
  for (;;) {
    if (zerosOwed_) {
      size_t k = std::min<size_t>(zerosOwed_, static_cast<size_t>(oend - o));
      std::memset(o, 0, k);
      o += k;
      zerosOwed_ -= static_cast<unsigned>(k);
      if (zerosOwed_) break;  // out is full
    }
    if (afterZero_) {
      if (p == end) break;
      zerosOwed_ = *p++;
      afterZero_ = false;
      continue;
    }
    if (p == end || o == oend) break;
    if (*p == 0) {
      afterZero_ = true;
      ++p;
      continue;
    }
    size_t room = std::min(static_cast<size_t>(end - p), static_cast<size_t>(oend - o));
    const void* zero = std::memchr(p, 0, room);
    size_t span = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : room;
    std::memcpy(o, p, span);
    o += span;
    p += span;
  }
  *consumed = static_cast<size_t>(p - in);
  return static_cast<size_t>(o - out);
}

bool ZeroRunSink::Write(const uint8_t* bytes, size_t n) {
  for (;;) {
    size_t used = 0;
    filled_ += decoder_.Decode(bytes, n, &used, plain_.data() + filled_, plain_.size() - filled_);
    bytes += used;
    n -= used;
    if (filled_ < plain_.size()) return true;  // all input taken
    if (!out_.Write(plain_.data(), filled_)) return false;
    filled_ = 0;
  }
}

bool ZeroRunSink::Finish() {
  size_t n = filled_;
  filled_ = 0;
  return !n || out_.Write(plain_.data(), n);
}

}  // namespace velk
