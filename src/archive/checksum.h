// The checksums of a format-2 archive: XXH3 with 64 bits (xxhash's, seed 0), of the bytes of a
// file, of its stored data, and of each header. Runs at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velk {

uint64_t Checksum(const void* bytes, size_t n);

// The checksum of bytes that come a piece at a time: the same value as Checksum of them all.
class ChecksumStream {
 public:
  ChecksumStream();
  ~ChecksumStream();
  ChecksumStream(const ChecksumStream&) = delete;
  ChecksumStream& operator=(const ChecksumStream&) = delete;
  void Reset();
  void Update(const void* bytes, size_t n);
  uint64_t Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velk
