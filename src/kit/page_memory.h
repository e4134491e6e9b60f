// Large zero-filled buffers mapped on their own, aligned to 2 MB and marked for huge pages, so that
// filling a picture or a colour histogram of many megabytes costs a handful of page faults
// instead of thousands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk::kit {

// At least `bytes` of zeroed memory; *reserved receives the mapped length. nullptr when the
// system refuses.
uint8_t* MapPages(size_t bytes, size_t* reserved);
void UnmapPages(void* pages, size_t reserved);

// A mapped buffer that unmaps itself.
class PageBuffer {
 public:
  explicit PageBuffer(size_t bytes) : data_(MapPages(bytes, &reserved_)) {}
  ~PageBuffer() {
    if (data_) UnmapPages(data_, reserved_);
  }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  size_t reserved_ = 0;
  uint8_t* data_;
};

}  // namespace velk::kit
