// The zero-run form, forward and reverse, over blocks in memory.
#include "compress/zero_runs.h"

#include <algorithm>
#include <cstring>

namespace velk {

size_t ZeroRunEncoder::Encode(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  const uint8_t* p = in;
  const uint8_t* end = in + n;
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

}  // namespace velk
