// Shared by the GIF, JPEG and TIFF fuzz targets, whose readers take file names: the input is put
// in an anonymous in-memory file and named through /proc/self/fd, and saved pictures go to a
// directory of the user's. Pictures above a few megapixels are not loaded, to keep each run short.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/codecs.h"

namespace velk::kit::fuzzing {

constexpr uint64_t kMaxPixels = uint64_t{1} << 22;

// The input as a file; the same descriptor is reused by every run.
inline const char* InputFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz-input", 0);
  static std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) __builtin_trap();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
  return name.c_str();
}

// A file name for round trips through a saver, in one directory per user that every run reuses
// (libFuzzer ends without running destructors, so nothing could remove a directory per run).
// Each name carries the process id; the caller removes the file when done.
inline std::string OutputFile(const char* name) {
  static const std::string dir = [] {
    std::string path = "/tmp/velk-fuzz-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    return path;
  }();
  return dir + "/" + std::to_string(getpid()) + "-" + name;
}

inline bool SamePixels(const imgdes& a, const imgdes& b) {
  if (a.width != b.width || a.length != b.length || a.bpp != b.bpp) return false;
  for (int y = 0; y < a.length; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), a.bytesPerRow) != 0) return false;
  return true;
}

inline bool SameColours(const imgdes& a, const imgdes& b, int entries) {
  for (int i = 0; i < entries; ++i)
    if (a.palette[i].r != b.palette[i].r || a.palette[i].g != b.palette[i].g ||
        a.palette[i].b != b.palette[i].b)
      return false;
  return true;
}

// Information, then a load into an image of the reported size. Returns true with `image` loaded
// (the caller frees it); false when anything refused the input.
inline bool InfoAndLoad(const char* file, int (*info)(const char*, FileInfo*),
                        int (*load)(const char*, imgdes*), imgdes* image) {
  FileInfo fi;
  if (info(file, &fi) != kOk) return false;
  if (fi.width <= 0 || fi.length <= 0 || uint64_t(fi.width) * uint64_t(fi.length) > kMaxPixels)
    return false;
  if (cmallocimage(image, fi.width, fi.length, fi.bpp) != kOk) return false;
  if (load(file, image) == kOk) return true;
  freeimage(image);
  return false;
}

}  // namespace velk::kit::fuzzing
