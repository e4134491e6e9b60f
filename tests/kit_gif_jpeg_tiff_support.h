// Shared by the GIF, JPEG and TIFF tests: the conformance table, reference pictures decoded by
// ImageMagick, images rendered to RGBA, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "pam_pixels.h"
#include "shared_testdata.h"

namespace velk::kit::kittest {

inline std::string Data(const std::string& name) { return velk::testdata::Path(name); }

using velk::testdata::Folders;

struct Expectation {
  std::string path, format, expect, note;
  std::vector<std::string> references;
};

inline std::vector<Expectation> Expectations(const std::string& format,
                                             Folders folders = Folders::kInRepository) {
  std::vector<Expectation> rows;
  std::ifstream in(Data("expectations.tsv"));
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) f.push_back(field);
    f.resize(5);
    if (f[1] != format || !velk::testdata::Takes(folders, f[0])) continue;
    Expectation e{f[0], f[1], f[2], f[4], {}};
    std::stringstream refs(f[3]);
    while (std::getline(refs, field, '|'))
      if (!field.empty()) e.references.push_back(field);
    rows.push_back(e);
  }
  return rows;
}

// A picture as 8-bit RGBA, rows top down.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

inline bool HaveConvert() {
  static const bool have = std::system("command -v convert >/dev/null 2>&1") == 0;
  return have;
}

inline bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The first picture of a file as ImageMagick decodes it (a PAM on a pipe); empty on failure.
inline Rgba DecodeWithConvert(const std::string& file) {
  Rgba out;
  std::string pam = RunCommand("convert " + ShellQuote(file + "[0]") + " -depth 8 pam:- 2>/dev/null");
  if (!velk::pam::ToRgba(pam, &out.width, &out.height, &out.pixels)) return Rgba{};
  return out;
}

// A raw RGBA reference of the GIF suite: its size is the logical screen of the GIF it belongs to.
inline Rgba ReadRawRgba(const std::string& file, int width, int height) {
  Rgba out;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != size_t(width) * height * 4) return out;
  out.width = width;
  out.height = height;
  out.pixels = std::move(bytes);
  return out;
}

inline Rgba Render(const imgdes& image) {
  Rgba out;
  out.width = image.width;
  out.height = image.length;
  out.pixels.resize(size_t(image.width) * image.length * 4);
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* row = image.Row(y);
    for (int x = 0; x < image.width; ++x) {
      uint8_t* q = &out.pixels[(size_t(y) * image.width + x) * 4];
      Rgb c;
      if (image.bpp == 24) c = {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
      else if (image.bpp == 8) c = image.palette[row[x]];
      else c = image.palette[(row[x / 8] >> (7 - x % 8)) & 1];
      q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = 255;
    }
  }
  return out;
}

struct Difference {
  bool comparable = false;  // same size
  double psnr = 0;          // over the pixels the reference does not show fully transparent
  int maxDiff = 0;
  size_t compared = 0;
};

// Compares `ours` (opaque) with the part of `reference` at (left, top). Pixels that the reference
// shows fully transparent are skipped. Where the reference is partly transparent, our colour may be
// either its colour as stored or that colour composed on black (how alpha is shown on an opaque
// picture); the closer of the two readings counts.
inline Difference Compare(const Rgba& ours, const Rgba& reference, int left = 0, int top = 0) {
  Difference best;
  if (left + ours.width > reference.width || top + ours.height > reference.height) return best;
  if (left == 0 && top == 0 && (ours.width != reference.width || ours.height != reference.height))
    return best;
  for (int composed = 0; composed < 2; ++composed) {
    Difference d;
    d.comparable = true;
    double se = 0;
    for (int y = 0; y < ours.height; ++y)
      for (int x = 0; x < ours.width; ++x) {
        const uint8_t* a = &ours.pixels[(size_t(y) * ours.width + x) * 4];
        const uint8_t* b = &reference.pixels[(size_t(y + top) * reference.width + x + left) * 4];
        if (b[3] == 0) continue;
        ++d.compared;
        for (int c = 0; c < 3; ++c) {
          int expected = composed ? (b[c] * b[3] + 127) / 255 : b[c];
          int diff = std::abs(int(a[c]) - expected);
          d.maxDiff = std::max(d.maxDiff, diff);
          se += double(diff) * diff;
        }
      }
    double mse = d.compared ? se / (3.0 * d.compared) : 0;
    d.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    if (composed == 0 || d.psnr > best.psnr) best = d;
  }
  return best;
}

// A loaded image that releases itself.
struct Image {
  imgdes d;
  int allocated = -1;
  Image() = default;
  Image(int width, int length, int bpp) { allocated = cmallocimage(&d, width, length, bpp); }
  ~Image() {
    if (allocated == kOk) freeimage(&d);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

using InfoFunction = int (*)(const char*, FileInfo*);
using LoadFunction = int (*)(const char*, imgdes*);

// Information, then a load into an image of the reported size as the program does it. Returns the
// first nonzero code, or 0 with the image loaded. Pictures above 64 megapixels are not attempted.
inline int InfoAndLoad(const std::string& file, InfoFunction info, LoadFunction load,
                       std::unique_ptr<Image>* image, FileInfo* fileInfo = nullptr) {
  FileInfo fi;
  int result = info(file.c_str(), &fi);
  if (fileInfo) *fileInfo = fi;
  if (result != kOk) return result;
  if (fi.width <= 0 || fi.length <= 0) return kBadSize;
  if (int64_t{fi.width} * fi.length > (int64_t{1} << 26)) return kNoMemory;
  *image = std::make_unique<Image>(fi.width, fi.length, fi.bpp);
  if ((*image)->allocated != kOk) return (*image)->allocated;
  return load(file.c_str(), &(*image)->d);
}

// A directory for the files the tests write, removed when the test program ends.
inline std::string TempDir() {
  struct Holder {
    std::string path;
    Holder() {
      std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                            "/velk-kit-XXXXXX";
      char* made = mkdtemp(pattern.data());
      path = made ? std::string(made) : std::string("/tmp");
    }
    ~Holder() {
      std::error_code ignored;
      if (path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
  };
  static Holder holder;
  return holder.path;
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

// Names left behind in a directory (the savers' temporary files must not be among them).
inline std::string Listing(const std::string& dir) {
  return RunCommand("ls -A " + ShellQuote(dir) + " 2>/dev/null");
}

}  // namespace velk::kit::kittest

namespace velk::kit::kittest {

// What happened to one conformance input.
struct Outcome {
  Expectation row;
  int code = 0;              // of information or loading
  bool compared = false;     // a reference was found and compared
  Difference difference;
  int bpp = 0;
  std::string Describe() const {
    std::ostringstream s;
    s << row.path << " (" << row.expect << "): code " << code << ", bpp " << bpp;
    if (compared)
      s << ", PSNR " << difference.psnr << " dB, max diff " << difference.maxDiff << " over "
        << difference.compared << " pixels";
    return s.str();
  }
};

// Loads every input of a format and compares it with its reference. `reference` turns a reference
// path and the input into a picture and the position of our image in it.
template <typename ReferenceFunction>
std::vector<Outcome> RunSuite(const std::string& format, InfoFunction info, LoadFunction load,
                              ReferenceFunction reference,
                              Folders folders = Folders::kInRepository) {
  std::vector<Outcome> outcomes;
  for (const Expectation& row : Expectations(format, folders)) {
    Outcome o;
    o.row = row;
    std::unique_ptr<Image> image;
    o.code = InfoAndLoad(Data(row.path), info, load, &image);
    if (o.code == kOk) {
      o.bpp = image->d.bpp;
      Rgba ours = Render(image->d);
      for (const std::string& ref : row.references) {
        int left = 0, top = 0;
        Rgba expected = reference(Data(ref), Data(row.path), &left, &top);
        if (expected.pixels.empty()) continue;
        Difference d = Compare(ours, expected, left, top);
        if (!d.comparable) continue;
        if (!o.compared || d.psnr > o.difference.psnr) o.difference = d;
        o.compared = true;
      }
    }
    outcomes.push_back(o);
  }
  return outcomes;
}

}  // namespace velk::kit::kittest
