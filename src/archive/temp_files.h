// Temporary files of the archive store and the block copies between open files.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// A fresh temporary name of this process (platform::TempFileName), then `extension` (".gif", say)
// when one is given; free in the current directory and, with one, in `directory` too. The result
// is the bare name.
std::string TempNameIn(const std::string& directory, const std::string& extension = "");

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
