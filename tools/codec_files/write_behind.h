// A file sink whose writing goes on beside the caller's work: bytes are gathered in a buffer, and
// a full buffer is written on a kept helper thread while the caller fills the other one. A
// decoder then decodes while the kernel copies the bytes before into the file, as a program with
// an input/output thread does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/byte_streams.h"
#include "platform/background_thread.h"

namespace velk {

class WriteBehindSink : public ByteSink {
 public:
  explicit WriteBehindSink(int handle, size_t buffer = size_t{1} << 20);
  ~WriteBehindSink() override;
  // False once an earlier write has failed.
  bool Write(const uint8_t* bytes, size_t n) override;
  // Writes what is held and waits for every write; false when any failed.
  bool Finish();

 private:
  void Hand();  // the filled buffer to the helper; waits for its last write first
  int handle_;
  std::vector<uint8_t> buffers_[2];
  int filling_ = 0;
  size_t filled_ = 0;
  bool failed_ = false;  // by the helper, read after waiting for it
  platform::BackgroundThread writer_;
};

}  // namespace velk
