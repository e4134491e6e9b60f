// Where the chunk layer reads and writes its bytes: files for the archive, memory for tests and
// fuzzing, with the same code between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace velk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes; fewer only at the end. -1 when reading failed.
  virtual long Read(uint8_t* buffer, size_t n) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False when the bytes could not all be written (a full disk, say).
  virtual bool Write(const uint8_t* bytes, size_t n) = 0;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(int handle) : handle_(handle) {}
  long Read(uint8_t* buffer, size_t n) override { return ReadBytes(handle_, buffer, n); }

 private:
  int handle_;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(int handle) : handle_(handle) {}
  bool Write(const uint8_t* bytes, size_t n) override { return WriteBytes(handle_, bytes, n); }

 private:
  int handle_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  long Read(uint8_t* buffer, size_t n) override {
    size_t k = n < size_ - at_ ? n : size_ - at_;
    if (k) std::memcpy(buffer, data_ + at_, k);
    at_ += k;
    return static_cast<long>(k);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class VectorSink : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  bool Write(const uint8_t* bytes, size_t n) override {
    out_.insert(out_.end(), bytes, bytes + n);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace velk
