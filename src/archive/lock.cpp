/*
 * Takes and tracks advisory locks on archive files. Acquire opens the file, polls for the lock
 * until a deadline, and accepts it only if the path still names the locked file. Each held lock
 * joins a process-wide chain through outer_, and HeldOn searches that chain by device and inode,
 * so different spellings of one path find the same lock. LockFor asks HeldOn first and takes a new
 * lock only when none held will do. Release unlinks a lock, while MoveTo keeps its place in the
 * chain.
 */
#include "archive/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "ui/messages.h"

namespace velk {
namespace {

ArchiveLock* gInnermost = nullptr;  // the locks held now, innermost first

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ArchiveLock::Result ArchiveLock::Acquire(const std::string& path, Mode mode) {
  Release();
  const std::string resolved = platform::ResolvePath(path);
  const int flags = (mode == Mode::kExclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  const int operation = (mode == Mode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  timespec start;
  // Read once, before both loops, so opening a replacement file does not start the wait afresh.
  // The monotonic clock keeps changes of the system time out of it.
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int fd = open(resolved.c_str(), flags);
    if (fd < 0) {
      error_ = errno;
      return Result::kCantOpen;
    }
    // Leftovers of killed runs beside the archive go before this run adds its own.
    platform::SweepStaleTemps(DirectoryOf(resolved));
    for (;;) {
      if (flock(fd, operation) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = errno;
        close(fd);
        return Result::kCantOpen;
      }
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2000 - 800 = 1200 ms.
      long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (waited >= kWaitMs) {
        close(fd);
        ErrorMessage(Format("%s is in use by another Velk command.", path.c_str()));
        return Result::kBusy;
      }
      timespec pause{0, 5 * 1000000};
      nanosleep(&pause, nullptr);
    }
    // The name may have moved on to a new file while this one was waited for: then that is the
    // archive now.
    struct stat locked, named;
    if (fstat(fd, &locked) != 0) {
      error_ = errno;
      close(fd);
      return Result::kCantOpen;
    }
    // A name that is gone also fails here; the next open then reports the reason through error_.
    if (stat(resolved.c_str(), &named) == 0 && SameFile(locked, named)) {
      fd_ = fd;
      device_ = locked.st_dev;
      inode_ = locked.st_ino;
      mode_ = mode;
      outer_ = gInnermost;
      gInnermost = this;
      return Result::kLocked;
    }
    close(fd);
  }
}

void ArchiveLock::Release() {
  directoryRead_ = false;
  if (fd_ < 0) return;
  close(fd_);  // the lock goes with the last descriptor of the open file
  fd_ = -1;
  // Locks are let go in the reverse order of taking them.
  for (ArchiveLock** p = &gInnermost; *p; p = &(*p)->outer_) {
    // Searching the chain lets a lock that is not the innermost be released without losing those
    // taken after it.
    if (*p == this) {
      *p = outer_;
      break;
    }
  }
  outer_ = nullptr;
}

void ArchiveLock::MoveTo(int fd) {
  directoryRead_ = false;
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  struct stat moved;
  if (fstat(fd_, &moved) == 0) {
    // HeldOn compares these, so they must follow the descriptor to find this lock under the
    // archive's new file.
    device_ = moved.st_dev;
    inode_ = moved.st_ino;
  }
}

ArchiveLock* ArchiveLock::HeldOn(const std::string& path) {
  struct stat named;
  if (stat(path.c_str(), &named) != 0 && stat(platform::ResolvePath(path).c_str(), &named) != 0) return nullptr;
  for (ArchiveLock* lock = gInnermost; lock; lock = lock->outer_)
    if (lock->device_ == named.st_dev && lock->inode_ == named.st_ino) return lock;
  return nullptr;
}

std::string CantOpenArchiveText(const std::string& name, int error) {
  return Format("Can't open archive file %s: %s.", name.c_str(), std::strerror(error));
}

ArchiveLock* LockFor(const std::string& path, ArchiveLock::Mode mode, ArchiveLock& own, ArchiveLock::Result* result) {
  ArchiveLock* held = ArchiveLock::HeldOn(path);
  // A shared request is met by either mode, an exclusive one only by an exclusive lock.
  if (held && (mode == ArchiveLock::Mode::kShared || held->mode() == ArchiveLock::Mode::kExclusive)) {
    if (result) *result = ArchiveLock::Result::kLocked;
    return held;
  }
  ArchiveLock::Result r = own.Acquire(path, mode);
  if (result) *result = r;
  // The result may point at the caller's `own`, which must therefore outlive its use.
  return r == ArchiveLock::Result::kLocked ? &own : nullptr;
}

}  // namespace velk
