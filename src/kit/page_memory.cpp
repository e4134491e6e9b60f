/*
 * Gets huge-page alignment from mmap by mapping one huge page too many and unmapping the surplus
 * at both ends.
 */
#include "kit/page_memory.h"

#include <sys/mman.h>

namespace velk::kit {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

uint8_t* MapPages(size_t bytes, size_t* reserved) {
  size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // Rounding up a size near the top of size_t wraps to a smaller length.
  if (length < bytes) return nullptr;
  void* map = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(map);
  uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
  if (aligned > start) munmap(map, aligned - start);
  // With start at 3 MB and length 2 MB, aligned is 4 MB and each end loses 1 MB.
  size_t tail = start + length + kHugePage - (aligned + length);
  if (tail) munmap(reinterpret_cast<void*>(aligned + length), tail);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  *reserved = length;
  return reinterpret_cast<uint8_t*>(aligned);
}

// Needs the length from *reserved; the requested size could leave the rounded-up rest mapped.
void UnmapPages(void* pages, size_t reserved) { munmap(pages, reserved); }

}  // namespace velk::kit
