// The AVX2 build of the checksum's two hot functions (checksum_avx2.cpp), for checksum.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk::checksum_parts {

uint64_t WholeAvx2(const void* bytes, size_t n);
// `state` is an XXH3_state_t.
void UpdateAvx2(void* state, const void* bytes, size_t n);

}  // namespace velk::checksum_parts
