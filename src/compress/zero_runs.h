// The zero-run form: a non-zero byte stands for itself; a zero byte is followed by a count 1 to 255
// and the pair stands for that many zeros. Both directions stream: the state carries over from one
// block to the next, so a run that spans two blocks is coded exactly as if it did not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/byte_streams.h"

namespace velk {

class ZeroRunEncoder {
 public:
  // Room the output of one Encode call may need for n input bytes.
  static constexpr size_t MaxOutput(size_t n) { return 2 * n + 2; }
  // Codes in[0..n) into out; returns the bytes written. A run still open at the end is kept.
  size_t Encode(const uint8_t* in, size_t n, uint8_t* out);
  // Writes the open run, if any (at most 2 bytes); returns the bytes written.
  size_t Finish(uint8_t* out);

 private:
  unsigned run_ = 0;
};

class ZeroRunDecoder {
 public:
  // Decodes from in[0..n) into out[0..capacity). Returns the bytes written; *consumed is how many
  // input bytes were used. Stops early only when out is full, so call again with the rest.
  size_t Decode(const uint8_t* in, size_t n, size_t* consumed, uint8_t* out, size_t capacity);
  // Whatever is still owed when the input ends: a zero byte without its count stands for nothing.
  bool Pending() const { return zerosOwed_ != 0; }

 private:
  bool afterZero_ = false;  // a zero byte was read, its count comes next
  unsigned zerosOwed_ = 0;  // zeros of the last pair not yet written
};

// Takes the zero-run form and passes the bytes it stands for on to `out`, a block at a time, so
// that the form of a whole file never has to be kept (or written) anywhere.
class ZeroRunSink : public ByteSink {
 public:
  explicit ZeroRunSink(ByteSink& out, size_t block = 65500) : out_(out), plain_(block) {}
  bool Write(const uint8_t* bytes, size_t n) override;
  // Passes on what is still held; false when that write failed.
  bool Finish();

 private:
  ByteSink& out_;
  ZeroRunDecoder decoder_;
  std::vector<uint8_t> plain_;
  size_t filled_ = 0;
};

}  // namespace velk
