// Where the chunk layer reads and writes its bytes: files for the archive, memory for tests and
// fuzzing, with the same code between them.
#pragma once

#include <algorithm>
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

// Reads another source a large block at a time and hands the bytes out in whatever pieces its
// caller asks for: the chunk layer's 3-byte headers and payloads then cost no call each.
class BufferedSource : public ByteSource {
 public:
  explicit BufferedSource(ByteSource& in, size_t block = size_t{1} << 20) : in_(in), buffer_(block) {}
  long Read(uint8_t* buffer, size_t n) override {
    size_t given = 0;
    while (given < n) {
      if (at_ == filled_) {
        if (ended_) break;
        long got = in_.Read(buffer_.data(), buffer_.size());
        if (got < 0) return -1;
        at_ = 0;
        filled_ = static_cast<size_t>(got);
        ended_ = filled_ < buffer_.size();
        if (!filled_) break;
      }
      size_t k = std::min(n - given, filled_ - at_);
      std::memcpy(buffer + given, buffer_.data() + at_, k);
      at_ += k;
      given += k;
    }
    return static_cast<long>(given);
  }

 private:
  ByteSource& in_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, filled_ = 0;
  bool ended_ = false;  // the source gave less than a block: it has nothing more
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
