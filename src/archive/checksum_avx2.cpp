// XXH3 built for AVX2 (this file alone is compiled with -mavx2, cmake/layers.cmake), chosen by
// checksum.cpp at run time where the processor has it: the same values as the baseline build, at
// twice its speed. Nothing here runs on a processor without AVX2.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "archive/checksum_parts.h"

namespace velk::checksum_parts {

uint64_t WholeAvx2(const void* bytes, size_t n) { return XXH3_64bits(bytes, n); }
void UpdateAvx2(void* state, const void* bytes, size_t n) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state), bytes, n);
}

}  // namespace velk::checksum_parts
