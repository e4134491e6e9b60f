// Temporary files of the archive store and the block copies between open files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velk {

// A fresh temporary name: 8 capital letters (CreateRandomName), then `extension` (".gif", say) when
// one is given. With a directory, the name is free there too; the result is the bare name.
std::string TempNameIn(const std::string& directory, const std::string& extension = "");

// Points szTempConv (and szTempConvDir) at a temporary file, so that a break removes it; an empty
// name clears them once the file is gone.
void SetTempConv(const std::string& name, const std::string& directory = "");

// Deletes the file a TempFile names when it goes out of scope, unless it was released.
class TempFile {
 public:
  TempFile() = default;
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  void Reset(std::string path);
  const char* c_str() const { return path_.c_str(); }
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

enum class CopyResult { kDone, kSourceShort, kReadFailed, kWriteFailed };

// Copies `count` bytes from `in` to `out`, each at its current position, in large blocks.
CopyResult CopyBytes(int in, int out, int64_t count);

// "dir/name", or the name alone for an empty directory.
std::string JoinPath(const std::string& directory, const std::string& name);
// The directory part of a path ("" for a bare name, "/" for a file in the root).
std::string DirectoryOf(const std::string& path);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velk
