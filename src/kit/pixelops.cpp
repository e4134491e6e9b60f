/*
 * Reorders blue-green-red pixel bytes into red-green-blue and tests the fourth bytes of four-byte
 * pixels. The two conversions and the combined convert-and-check pick an SSSE3 loop or a scalar
 * one at run time, with the same result. Each vector loop advances its pointers and leaves the
 * last few pixels to scalar code. No state is shared but the cached processor check.
 */
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "kit/pixelrows.h"

namespace velk::kit {
namespace {

void SwapRedBlueScalar(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    // All three bytes are read before any is written, so `in` and `out` may be the same buffer.
    uint8_t r = in[2], g = in[1], b = in[0];
    out[0] = r;
    out[1] = g;
    out[2] = b;
  }
}

void QuadsToRgbScalar(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
    // Writes before the pixel is fully read: with `in` equal to `out`, the first pixel's blue
    // would be lost.
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// Five pixels a step: 16 bytes are read and written, the 16th is rewritten by the next step.
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(const uint8_t* in, uint8_t* out, size_t pixels) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  // In place, the 16th byte is written back unchanged before the next step reads it.
  for (; i + 6 <= pixels; i += 5, in += 15, out += 15) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  SwapRedBlueScalar(in, out, pixels - i);
}

// Four pixels a step: 16 bytes in, 12 out (16 written, the last 4 rewritten by the next step).
__attribute__((target("ssse3"))) void QuadsToRgbSsse3(const uint8_t* in, uint8_t* out, size_t pixels) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  size_t i = 0;
  // Four pixels fill the load, but the store touches 16 output bytes and five pixels give only 15,
  // hence six.
  for (; i + 6 <= pixels; i += 4, in += 16, out += 12) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  QuadsToRgbScalar(in, out, pixels - i);
}

__attribute__((target("ssse3"))) bool QuadsToRgbCheckingSsse3(const uint8_t* in, uint8_t* out, size_t pixels,
                                                               uint8_t value) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i want = _mm_set1_epi32(static_cast<int>(uint32_t{value} << 24));
  __m128i differ = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 6 <= pixels; i += 4, in += 16, out += 12) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Differences pile up across steps: for value 255, a fourth byte of 254 leaves a 1 that later
    // pixels cannot clear.
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_and_si128(v, mask), want));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, shuffle));
  }
  bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
  for (size_t k = 0; k < pixels - i; ++k) same = same && in[4 * k + 3] == value;
  // Runs even after a mismatch, so `out` is complete whatever is returned.
  QuadsToRgbScalar(in, out, pixels - i);
  return same;
}

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

}  // namespace

void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) {
  if (HaveSsse3())
    SwapRedBlueSsse3(in, out, pixels);
  else
    SwapRedBlueScalar(in, out, pixels);
}

void QuadsToRgb(const uint8_t* in, uint8_t* out, size_t pixels) {
  if (HaveSsse3())
    QuadsToRgbSsse3(in, out, pixels);
  else
    QuadsToRgbScalar(in, out, pixels);
}

// Needs only SSE2, so there is no processor check; zero pixels give true.
bool FourthBytesAre(const uint8_t* in, size_t pixels, uint8_t value) {
  // Four pixels a step, their other bytes masked away.
  const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i want = _mm_set1_epi32(static_cast<int>(uint32_t{value} << 24));
  __m128i differ = _mm_setzero_si128();
  size_t i = 0;
  // Nothing is stored, so four remaining pixels suffice here.
  for (; i + 4 <= pixels; i += 4, in += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    differ = _mm_or_si128(differ, _mm_xor_si128(_mm_and_si128(v, mask), want));
  }
  bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
  for (; i < pixels; ++i, in += 4) same = same && in[3] == value;
  return same;
}

bool QuadsToRgbFourthBytesAre(const uint8_t* in, uint8_t* out, size_t pixels, uint8_t value) {
  if (HaveSsse3()) return QuadsToRgbCheckingSsse3(in, out, pixels, value);
  const bool same = FourthBytesAre(in, pixels, value);
  QuadsToRgbScalar(in, out, pixels);
  return same;
}

}  // namespace velk::kit
