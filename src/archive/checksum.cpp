#include "archive/checksum.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace velk {

uint64_t Checksum(const void* bytes, size_t n) { return XXH3_64bits(bytes, n); }

struct ChecksumStream::State {
  XXH3_state_t xxh;
};

ChecksumStream::ChecksumStream() : state_(std::make_unique<State>()) { Reset(); }
ChecksumStream::~ChecksumStream() = default;
void ChecksumStream::Reset() { XXH3_64bits_reset(&state_->xxh); }
void ChecksumStream::Update(const void* bytes, size_t n) { XXH3_64bits_update(&state_->xxh, bytes, n); }
uint64_t ChecksumStream::Digest() const { return XXH3_64bits_digest(&state_->xxh); }

}  // namespace velk
