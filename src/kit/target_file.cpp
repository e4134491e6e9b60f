/*
 * Writes go to a temporary file that Commit renames over the target; without a successful Commit,
 * the destructor unlinks it.
 */
#include "kit/target_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

namespace velk::kit {

TargetFile::~TargetFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool TargetFile::Create(const char* name) {
  if (!name || !*name) return false;
  target_ = platform::ResolvePath(name);
  size_t slash = target_.rfind('/');
  // Rename cannot cross filesystems, hence the shared directory: "a/b.tga" gives
  // "a/.velk-save-XXXXXX".
  temp_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) +
          ".velk-save-XXXXXX";
  fd_ = mkstemp(temp_.data());
  if (fd_ < 0) {
    temp_.clear();
    return false;
  }
  // mkstemp creates files as 0600, a mode the rename would carry over.
  fchmod(fd_, 0644);
  return true;
}

int TargetFile::Release() {
  int fd = fd_;
  // Keeps Commit and the destructor from closing it again.
  fd_ = -1;
  return fd;
}

bool TargetFile::Commit() {
  if (temp_.empty()) return false;
  if (fd_ >= 0) {
    // Close can report a delayed write error, so it precedes the rename.
    bool ok = close(fd_) == 0;
    fd_ = -1;
    if (!ok) return false;
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace velk::kit
