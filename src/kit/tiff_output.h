// The file under a TIFF being written: libtiff writes a strip at a time (64 KB) and seeks to the
// end before each one; here its writes gather in a buffer of 1 MB and go to the file in large
// pieces, so a picture of many megabytes costs a handful of system calls instead of hundreds.
// The bytes of the file are exactly those libtiff writes.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace velk::kit {

class TiffOutput {
 public:
  explicit TiffOutput(int fd) : fd_(fd) {}
  // Opens libtiff over the file ("w" modes), with the options given; nullptr when it refuses.
  TIFF* Open(const char* name, const char* mode, TIFFOpenOptions* options);
  // False when a write to the file failed (a full disk, say); then the file is not complete.
  bool Failed() const { return failed_; }

 private:
  static tmsize_t Read(thandle_t self, void* data, tmsize_t n);
  static tmsize_t Write(thandle_t self, void* data, tmsize_t n);
  static toff_t Seek(thandle_t self, toff_t offset, int whence);
  static int Close(thandle_t self);
  static toff_t Size(thandle_t self);
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  bool Flush();
  bool WriteAt(uint64_t at, const uint8_t* bytes, size_t n);

  static constexpr size_t kCapacity = size_t{1} << 20;
  int fd_;
  std::vector<uint8_t> buffer_;  // bytes from bufferStart_ on, not yet in the file
  uint64_t bufferStart_ = 0;
  uint64_t position_ = 0;
  uint64_t size_ = 0;  // of the file as libtiff sees it: written and buffered
  bool failed_ = false;
};

}  // namespace velk::kit
