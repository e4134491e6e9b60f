#include "archive/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"

namespace velk {
namespace {

// Copies go through one large block: the files are page-cache backed, and a few large reads and
// writes cost far less than many blocks of the working buffer's size.
constexpr size_t kCopyBlock = 1 << 20;
constexpr int64_t kStartWriting = 16 << 20;

std::vector<uint8_t>& CopyBuffer() {
  static std::vector<uint8_t> buffer(kCopyBlock);
  return buffer;
}

}  // namespace

std::string TempNameIn(const std::string& directory, const std::string& extension) {
  for (;;) {
    std::string candidate = platform::TempFileName(extension);
    struct stat st;
    if (lstat(platform::ResolvePath(candidate).c_str(), &st) == 0) continue;
    if (!directory.empty() && lstat(JoinPath(directory, candidate).c_str(), &st) == 0) continue;
    return candidate;
  }
}

CopyResult CopyBytes(int in, int out, int64_t count) {
  int64_t copied = 0;
  // Within one file system the kernel copies the range itself, without the bytes passing through
  // this process; where it cannot (another file system, an old kernel) or fails, the rest goes
  // through the buffer, which also tells a failed read from a failed write.
  bool inKernel = true;
  while (count > 0) {
    size_t want = count < static_cast<int64_t>(kCopyBlock) ? static_cast<size_t>(count) : kCopyBlock;
    long got;
    if (inKernel) {
      ssize_t moved = copy_file_range(in, nullptr, out, nullptr,
                                      static_cast<size_t>(std::min(count, kStartWriting)), 0);
      if (moved < 0 && errno == EINTR) continue;
      if (moved <= 0) {
        // Nothing was moved by the failed call: both positions are where they were.
        inKernel = false;
        continue;
      }
      got = static_cast<long>(moved);
      want = static_cast<size_t>(got);
    } else {
      auto& buffer = CopyBuffer();  // made only when the kernel cannot copy
      got = ReadBytes(in, buffer.data(), want);
      if (got < 0) return CopyResult::kReadFailed;
      if (got > 0 && !WriteBytes(out, buffer.data(), static_cast<size_t>(got))) return CopyResult::kWriteFailed;
    }
    // The disk starts writing what is copied while the copy goes on, so that making the copy
    // durable at the end waits for little more than the last blocks.
    if ((copied += got) >= kStartWriting) {
      sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
      copied = 0;
    }
    if (static_cast<size_t>(got) < want) return CopyResult::kSourceShort;
    count -= got;
  }
  return CopyResult::kDone;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace velk
