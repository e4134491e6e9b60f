/*
 * Bytes gather in one of two buffers while the helper writes the other, so a caller of Write waits
 * only when a buffer fills before the last one is written. Finish must end the sequence, because
 * the destructor waits but does not write a part-filled buffer.
 */
#include "codec_files/write_behind.h"

#include <cstring>

#include "platform/files.h"

namespace velk {

WriteBehindSink::WriteBehindSink(int handle, size_t buffer) : handle_(handle) {
  buffers_[0].resize(buffer);
  buffers_[1].resize(buffer);
}

WriteBehindSink::~WriteBehindSink() { writer_.Wait(); }

bool WriteBehindSink::Write(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    std::vector<uint8_t>& buffer = buffers_[filling_];
    size_t take = std::min(n, buffer.size() - filled_);
    std::memcpy(buffer.data() + filled_, bytes, take);
    filled_ += take;
    bytes += take;
    n -= take;
    if (filled_ == buffer.size()) Hand();
  }
  return !failed_;
}

void WriteBehindSink::Hand() {
  // The helper may still be reading the buffer that is filled next.
  writer_.Wait();
  if (filled_ > 0 && !failed_) {
    const uint8_t* data = buffers_[filling_].data();
    const size_t size = filled_;
    writer_.Run([this, data, size] {
      if (!WriteBytes(handle_, data, size)) failed_ = true;
    });
  }
  filling_ = 1 - filling_;
  filled_ = 0;
}

bool WriteBehindSink::Finish() {
  Hand();
  writer_.Wait();
  return !failed_;
}

}  // namespace velk
