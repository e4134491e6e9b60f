#include "kit/kitfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "kit/image.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

// Reads up to n bytes, retrying short reads; -1 on an error.
long ReadFully(int fd, uint8_t* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, buffer + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file before n bytes is no error: the caller gets the shorter count and trims its
    // buffer to it.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

int OpenRegular(const char* name, uint64_t* size) {
  if (!name || !*name) return -1;
  int fd = OpenRead(name);
  if (fd < 0) return -1;
  struct stat st;
  // Only a regular file passes, since both readers size their buffers from st_size.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace

FileBytes::~FileBytes() { Release(); }

// data_ points into either the mapping or buffer_, so all are reset together and the object can be
// filled again.
void FileBytes::Release() {
  if (map_) munmap(map_, mapSize_);
  map_ = nullptr;
  mapSize_ = 0;
  buffer_.clear();
  data_ = nullptr;
  size_ = 0;
}

int ReadWholeFile(const char* name, FileBytes* out) {
  out->Release();
  uint64_t size = 0;
  int fd = OpenRegular(name, &size);
  if (fd < 0) return kOpenError;
  // A file larger than any picture the kit can hold is read only as far as that limit: the readers
  // then find its data does not fit and refuse it.
  constexpr uint64_t kLimit = 1ull << 32;
  if (size > kLimit) size = kLimit;
  // Large files are mapped (read ahead in one go) rather than copied.
  constexpr uint64_t kMapFrom = 1 << 20;
  if (size >= kMapFrom) {
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // The mapping outlives the descriptor, so the file is closed at once. If mapping fails,
    // control falls through to the plain read below.
    if (map != MAP_FAILED) {
      close(fd);
      out->map_ = map;
      out->mapSize_ = static_cast<size_t>(size);
      out->data_ = static_cast<const uint8_t*>(map);
      out->size_ = out->mapSize_;
      return kOk;
    }
  }
  try {
    out->buffer_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    close(fd);
    return kNoMemory;
  }
  long got = ReadFully(fd, out->buffer_.data(), out->buffer_.size());
  close(fd);
  if (got < 0) return kOpenError;
  // The file may have shrunk since its size was taken. An empty file gives kOk with size 0.
  out->buffer_.resize(static_cast<size_t>(got));
  out->data_ = out->buffer_.data();
  out->size_ = out->buffer_.size();
  return kOk;
}

int ReadFileHead(const char* name, size_t limit, std::vector<uint8_t>* out, uint64_t* fileSize) {
  uint64_t size = 0;
  int fd = OpenRegular(name, &size);
  if (fd < 0) return kOpenError;
  // With a limit of 512, a 100-byte file yields 100 bytes and a 5000-byte file 512, while fileSize
  // reports 100 and 5000.
  out->assign(size < limit ? static_cast<size_t>(size) : limit, 0);
  long got = ReadFully(fd, out->data(), out->size());
  close(fd);
  if (got < 0) return kOpenError;
  out->resize(static_cast<size_t>(got));
  *fileSize = size;
  return kOk;
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

int SafeFileWriter::Open(const char* name) {
  Discard();
  if (!name || !*name) return kCreateError;
  // The file written takes exactly the name given; only its folders may be spelled in another case.
  const std::string target = platform::ResolveNewPath(name);
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    NoteWriteError(EISDIR);
    return kCreateError;
  }
  // The new file gets the permissions an ordinary create would give it (the kernel applies the
  // umask).
  if (!file_.Begin(target)) {
    NoteWriteError(errno);
    return kCreateError;
  }
  fd_ = file_.fd();
  failed_ = false;
  return kOk;
}

// Gives the descriptor to a caller that closes it itself, as savejpg does through its stream.
// Write refuses from here on because fd_ is -1.
int SafeFileWriter::Release() {
  int fd = fd_;
  fd_ = -1;
  if (fd < 0) return -1;
  int own = dup(fd);
  if (own < 0) {
    failed_ = true;
    return fd;
  }
  // The library closes `fd`; the writer goes on with its duplicate.
  if (file_.TakeDescriptor() != fd) failed_ = true;
  file_.Adopt(own);
  return fd;
}

bool SafeFileWriter::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || failed_) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      NoteWriteError(errno);
      failed_ = true;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  sinceWriteBack_ += bytes.size();
  if (sinceWriteBack_ >= kWriteBackEvery) {
    StartWriteBack(fd_);
    sinceWriteBack_ = 0;
  }
  return true;
}

int SafeFileWriter::Commit() {
  if (file_.fd() < 0 || failed_) {
    Discard();
    return kCreateError;
  }
  fd_ = -1;
  if (!file_.Commit()) {
    NoteWriteError(errno);
    Discard();
    return kCreateError;
  }
  file_.Discard();  // closes the descriptor; the file keeps its name
  return kOk;
}

void SafeFileWriter::Discard() {
  file_.Discard();
  fd_ = -1;
  failed_ = false;
}

namespace {
thread_local int gWriteError = 0;
}  // namespace

int LastWriteError() { return gWriteError; }
void ClearWriteError() { gWriteError = 0; }
void NoteWriteError(int error) {
  if (gWriteError == 0) gWriteError = error;  // the first refusal is the cause
}

int WriteWholeFile(const char* name, std::span<const uint8_t> bytes) {
  SafeFileWriter writer;
  int rc = writer.Open(name);
  if (rc != kOk) return rc;
  if (!writer.Write(bytes)) return kCreateError;
  return writer.Commit();
}

int FileOut::Open(const char* name) {
  buffer_.resize(1 << 20);
  used_ = 0;
  failed_ = false;
  return writer_.Open(name);
}

void FileOut::Flush() {
  // After a failure the bytes are dropped and used_ still returns to 0, so callers can go on
  // grabbing space and learn of the error at Commit.
  if (used_ > 0 && !failed_ && !writer_.Write({buffer_.data(), used_})) failed_ = true;
  used_ = 0;
}

// Reserves n bytes for the caller to fill before the next Grab or Commit, either of which may
// flush or move the buffer. With 1,048,000 of 1,048,576 bytes used, Grab(1000) finds 576 left,
// flushes and returns the start of the buffer.
uint8_t* FileOut::Grab(size_t n) {
  if (buffer_.size() - used_ < n) {
    Flush();
    if (buffer_.size() < n) buffer_.resize(n);
  }
  uint8_t* at = buffer_.data() + used_;
  used_ += n;
  return at;
}

int FileOut::Commit() {
  Flush();
  if (failed_) {
    writer_.Discard();
    return kCreateError;
  }
  return writer_.Commit();
}

}  // namespace velk::kit
