/*
 * Hashes bytes with XXH3, whole or piece by piece, asking at each call whether the AVX2 or the
 * baseline build does the work.
 */
#include "archive/checksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "archive/checksum_parts.h"

namespace velk {
namespace {

// The widest build the processor runs, chosen once.
bool UseAvx2() {
#if defined(__x86_64__)
  // Set on the first call, which the language makes safe between threads; later calls only read
  // it.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
#else
  return false;
#endif
}

}  // namespace

uint64_t Checksum(const void* bytes, size_t n) {
  return UseAvx2() ? checksum_parts::WholeAvx2(bytes, n) : XXH3_64bits(bytes, n);
}

struct ChecksumStream::State {
  XXH3_state_t xxh;
};

// make_unique only zeroes the state; Reset gives it XXH3's starting values, which Update needs.
ChecksumStream::ChecksumStream() : state_(std::make_unique<State>()) { Reset(); }
ChecksumStream::~ChecksumStream() = default;
void ChecksumStream::Reset() { XXH3_64bits_reset(&state_->xxh); }
void ChecksumStream::Update(const void* bytes, size_t n) {
  if (UseAvx2())
    checksum_parts::UpdateAvx2(&state_->xxh, bytes, n);
  else
    XXH3_64bits_update(&state_->xxh, bytes, n);
}
// Leaves the state unchanged, so more Updates may follow.
uint64_t ChecksumStream::Digest() const { return XXH3_64bits_digest(&state_->xxh); }

}  // namespace velk
