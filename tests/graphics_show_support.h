// Shared by the viewing, conversion and command-line mode tests: a scratch directory that is the
// current directory while a test runs, pictures written with the kit's own writers, and a look at
// the headers of the files written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "kit/codecs.h"
#include "kit/image.h"
#include "kit/viewer.h"
#include "platform/console.h"
#include "platform/display.h"
#include "state/globals.h"
#include "shell_command.h"

namespace velk::testing_support {

// A fresh directory, current while the object lives.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/velk_show_XXXXXX";
    path_ = mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path old_;
};

inline bool Exists(const std::string& name) { return std::filesystem::exists(name); }

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// The colour of pixel (x, y) of a test picture.
using ColourAt = std::function<kit::Rgb(int x, int y)>;

// Writes a picture with the kit's writer for the name's extension. 24 bits take the colours as
// they are; 8 bits use a palette of the first 256 distinct colours met (others get entry 0);
// 1 bit draws entry 1 wherever the colour is not black.
inline int WritePicture(const std::string& name, int width, int length, int bpp, const ColourAt& colour) {
  kit::imgdes image;
  int result = kit::cmallocimage(&image, width, length, bpp);
  if (result != 0) return result;
  int used = 0;
  if (bpp == 1) {
    image.palette[0] = {0, 0, 0};
    image.palette[1] = {255, 255, 255};
  }
  for (int y = 0; y < length; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      kit::Rgb c = colour(x, y);
      if (bpp == 24) {
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
      } else if (bpp == 1) {
        if (c.r || c.g || c.b) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        else row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      } else {
        int index = -1;
        for (int i = 0; i < used; ++i)
          if (image.palette[i].r == c.r && image.palette[i].g == c.g && image.palette[i].b == c.b) index = i;
        if (index < 0 && used < 256) {
          image.palette[used] = c;
          index = used++;
        }
        row[x] = static_cast<uint8_t>(index < 0 ? 0 : index);
      }
    }
  }
  if (bpp == 8) {
    for (int i = used; i < 256; ++i) image.palette[i] = {0, 0, 0};
    image.colors = 256;
  }
  std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "bmp") result = kit::savebmp(name.c_str(), &image, 0);
  else if (ext == "gif") result = kit::savegif(name.c_str(), &image);
  else if (ext == "jpg") result = kit::savejpg(name.c_str(), &image, 95);
  else if (ext == "pcx") result = kit::savepcx(name.c_str(), &image);
  else if (ext == "tga") result = kit::savetga(name.c_str(), &image, 0);
  else result = kit::savetif(name.c_str(), &image, 0);
  kit::freeimage(&image);
  return result;
}

inline ColourAt Solid(kit::Rgb c) {
  return [c](int, int) { return c; };
}

// A lopsided picture: distinct corners and a diagonal, so flips and offsets show.
inline kit::Rgb Corners(int x, int y, int width, int length) {
  if (x == 0 && y == 0) return {255, 0, 0};
  if (x == width - 1 && y == 0) return {0, 255, 0};
  if (x == 0 && y == length - 1) return {0, 0, 255};
  if (x == width - 1 && y == length - 1) return {255, 255, 0};
  return x == y ? kit::Rgb{255, 255, 255} : kit::Rgb{40, 40, 40};
}

// Reads an unsigned little-endian field of a file's bytes.
inline unsigned Le(const std::string& bytes, size_t offset, int size) {
  unsigned v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(offset + i));
  return v;
}

// Bits per pixel as each file's own header states it (independent of the kit's readers).
inline int HeaderDepth(const std::string& name) {
  std::string b = ReadFile(name);
  if (b.size() < 32) return -1;
  std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "bmp") return static_cast<int>(Le(b, 28, 2));
  if (ext == "pcx") return static_cast<uint8_t>(b[3]) * static_cast<uint8_t>(b[65]);
  if (ext == "tga") return static_cast<uint8_t>(b[16]);
  if (ext == "gif") return (static_cast<uint8_t>(b[10]) & 7) + 1;  // global colour table size
  if (ext == "jpg") {
    // The frame header's component count times 8.
    for (size_t i = 2; i + 9 < b.size(); ++i)
      if (static_cast<uint8_t>(b[i]) == 0xFF && (static_cast<uint8_t>(b[i + 1]) & 0xF0) == 0xC0 &&
          static_cast<uint8_t>(b[i + 1]) != 0xC4 && static_cast<uint8_t>(b[i + 1]) != 0xC8 &&
          static_cast<uint8_t>(b[i + 1]) != 0xCC)
        return 8 * static_cast<uint8_t>(b[i + 9]);
    return -1;
  }
  // TIFF, Intel order: bits per sample x samples per pixel from the first directory.
  if (b.compare(0, 2, "II") != 0) return -1;
  unsigned ifd = Le(b, 4, 4);
  unsigned entries = Le(b, ifd, 2);
  unsigned bits = 1, samples = 1;
  for (unsigned i = 0; i < entries; ++i) {
    size_t e = ifd + 2 + 12 * i;
    unsigned tag = Le(b, e, 2), count = Le(b, e + 4, 4);
    if (tag == 258) bits = count == 1 ? Le(b, e + 8, 2) : Le(b, Le(b, e + 8, 4), 2);
    if (tag == 277) samples = Le(b, e + 8, 2);
  }
  return static_cast<int>(bits * samples);
}

// The largest value of the first quantisation table of a JPEG file.
inline int LargestQuantiser(const std::string& name) {
  std::string b = ReadFile(name);
  for (size_t i = 2; i + 4 + 64 < b.size(); ++i) {
    if (static_cast<uint8_t>(b[i]) == 0xFF && static_cast<uint8_t>(b[i + 1]) == 0xDB) {
      int largest = 0;
      for (int k = 0; k < 64; ++k) largest = std::max(largest, static_cast<int>(static_cast<uint8_t>(b[i + 5 + k])));
      return largest;
    }
  }
  return -1;
}

// What the standard tables give for a quality: the luminance table's largest entry is 121.
inline int ExpectedLargest(int quality) {
  int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  return std::clamp((121 * scale + 50) / 100, 1, 255);
}

}  // namespace velk::testing_support
