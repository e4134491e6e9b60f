/*
 * Gives libtiff its callbacks over one descriptor, with the TiffOutput object itself as their
 * handle. Seek only moves position_; Write adds to the buffer while the bytes continue it, and
 * otherwise sends it on through Flush and WriteAt. Reading and closing flush first, so that
 * buffered bytes reach the descriptor. A failed write sets failed_, which stays set and refuses
 * later writes.
 */
#include "kit/tiff_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/kitfile.h"
#include "platform/files.h"

namespace velk::kit {

TIFF* TiffOutput::Open(const char* name, const char* mode, TIFFOpenOptions* options) {
  buffer_.reserve(kCapacity);
  return TIFFClientOpenExt(name, mode, this, Read, Write, Seek, Close, Size, Map, Unmap, options);
}

bool TiffOutput::WriteAt(uint64_t at, const uint8_t* bytes, size_t n) {
  if (failed_) return false;
  if (SeekTo(fd_, static_cast<long>(at)) != static_cast<long>(at) || !WriteBytes(fd_, bytes, n)) {
    NoteWriteError(errno);
    failed_ = true;
  }
  // The disk is set to work on each megabyte as it is written, so the sync at the end has little
  // left to wait for.
  if (!failed_) StartWriteBack(fd_);
  return !failed_;
}

bool TiffOutput::Flush() {
  bool ok = buffer_.empty() || WriteAt(bufferStart_, buffer_.data(), buffer_.size());
  // Emptied after a failure too: failed_ is set by then, so these bytes are not tried again and
  // Failed() reports the loss.
  buffer_.clear();
  return ok;
}

tmsize_t TiffOutput::Write(thandle_t self, void* data, tmsize_t n) {
  auto* out = static_cast<TiffOutput*>(self);
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t count = static_cast<size_t>(n);
  // A write elsewhere than right after the buffered bytes, or one that would not fit, sends the
  // buffer on first.
  if (!out->buffer_.empty() && (out->position_ != out->bufferStart_ + out->buffer_.size() ||
                                out->buffer_.size() + count > kCapacity))
    if (!out->Flush()) return -1;
  // The buffer is empty here, since any buffered byte plus this count exceeds kCapacity and was
  // flushed above; writing directly keeps the order.
  if (count >= kCapacity) {
    if (!out->WriteAt(out->position_, bytes, count)) return -1;
  } else {
    if (out->buffer_.empty()) out->bufferStart_ = out->position_;
    // Sixteen adjoining strips of 65536 bytes fill the 1048576 exactly and stay; the seventeenth
    // sends them on first.
    out->buffer_.insert(out->buffer_.end(), bytes, bytes + count);
  }
  out->position_ += count;
  out->size_ = std::max(out->size_, out->position_);
  return n;
}

tmsize_t TiffOutput::Read(thandle_t self, void* data, tmsize_t n) {
  auto* out = static_cast<TiffOutput*>(self);
  if (!out->Flush()) return -1;
  if (SeekTo(out->fd_, static_cast<long>(out->position_)) != static_cast<long>(out->position_)) return -1;
  long got = ReadBytes(out->fd_, data, static_cast<size_t>(n));
  if (got > 0) out->position_ += static_cast<uint64_t>(got);
  return got;
}

toff_t TiffOutput::Seek(thandle_t self, toff_t offset, int whence) {
  auto* out = static_cast<TiffOutput*>(self);
  const int64_t delta = static_cast<int64_t>(offset);
  int64_t to = whence == SEEK_SET   ? delta
               : whence == SEEK_CUR ? static_cast<int64_t>(out->position_) + delta
                                    : static_cast<int64_t>(out->size_) + delta;
  if (to < 0) return static_cast<toff_t>(-1);
  // This may lie past size_, which only Write raises, so a seek alone does not lengthen the file.
  out->position_ = static_cast<uint64_t>(to);
  return out->position_;
}

int TiffOutput::Close(thandle_t self) { return static_cast<TiffOutput*>(self)->Flush() ? 0 : -1; }

toff_t TiffOutput::Size(thandle_t self) { return static_cast<TiffOutput*>(self)->size_; }

}  // namespace velk::kit
