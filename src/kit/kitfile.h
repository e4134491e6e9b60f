// File access for the kit's codecs: whole-file and header reads that report the kit's open code, and
// a writer that never leaves a half-written or failed target behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/new_files.h"

namespace velk::kit {

// The bytes of a whole file, mapped into memory when it is large, else read.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  operator std::span<const uint8_t>() const { return bytes(); }

 private:
  friend int ReadWholeFile(const char* name, FileBytes* out);
  void Release();
  std::vector<uint8_t> buffer_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* map_ = nullptr;
  size_t mapSize_ = 0;
};

// Reads the whole file. 0, or -4 when it cannot be opened or read.
int ReadWholeFile(const char* name, FileBytes* out);

// Reads at most `limit` bytes from the start of the file into `out` and gives the file's size.
// 0, or -4 when it cannot be opened or read.
int ReadFileHead(const char* name, size_t limit, std::vector<uint8_t>* out, uint64_t* fileSize);

// Writes a new file in the target's directory, without a name (or under a temporary one) until it
// is complete; then it is synced and renamed over the target. A failure leaves neither a temporary
// nor a partial target, and nothing that already exists is written through (a planted link).
class SafeFileWriter {
 public:
  SafeFileWriter() = default;
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;
  ~SafeFileWriter();  // discards the new file unless Commit succeeded

  // Creates the new file. 0, or -10 when no file can be created there.
  int Open(const char* name);
  // The descriptor, for writers that hand the file to a library.
  int Descriptor() const { return fd_; }
  // Hands the descriptor to a library that writes and closes it itself; the writer keeps a
  // duplicate of its own, through which Commit syncs and names the file.
  int Release();
  // false when the file system refused a byte (a full disk, say).
  bool Write(std::span<const uint8_t> bytes);
  // Syncs the file and moves it to the target name. 0, or -10.
  int Commit();
  // Removes the new file; nothing of the save is left.
  void Discard();

 private:
  // Every megabyte written the disk is set to work on it, so that Commit's sync has little left
  // to wait for (a third off a one-core conversion run of 12 MB pictures).
  static constexpr size_t kWriteBackEvery = size_t{1} << 20;
  platform::NewFile file_;
  int fd_ = -1;
  bool failed_ = false;
  size_t sinceWriteBack_ = 0;
};

// Writes `bytes` as the file `name` with SafeFileWriter. 0, or -10.
int WriteWholeFile(const char* name, std::span<const uint8_t> bytes);

// Why the last save on this thread that gave -10 failed: errno of the call the file system
// refused (ENOSPC for a full disk, EACCES ...), or 0 when not known. A save clears it first.
int LastWriteError();
void ClearWriteError();
void NoteWriteError(int error);

// Where a writer puts a file's bytes: Grab(n) gives room for the next n bytes.
class ByteOut {
 public:
  virtual ~ByteOut() = default;
  virtual uint8_t* Grab(size_t n) = 0;
  void Put(std::span<const uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(Grab(bytes.size()), bytes.data(), bytes.size());
  }
};

// Appends to a byte vector.
class VectorOut : public ByteOut {
 public:
  explicit VectorOut(std::vector<uint8_t>* out) : out_(out) { out_->clear(); }
  uint8_t* Grab(size_t n) override {
    size_t at = out_->size();
    out_->resize(at + n);
    return out_->data() + at;
  }

 private:
  std::vector<uint8_t>* out_;
};

// Streams into a new file through SafeFileWriter, a buffer at a time.
class FileOut : public ByteOut {
 public:
  int Open(const char* name);  // 0, or -10
  uint8_t* Grab(size_t n) override;
  int Commit();                // 0, or -10 when any write failed; nothing is left then

 private:
  void Flush();
  SafeFileWriter writer_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace velk::kit
