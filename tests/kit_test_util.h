// Helpers shared by the imaging kit's tests: files and temporary directories, images as RGBA, the
// conformance table, and ImageMagick as an independent decoder.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/image.h"
#include "pam_pixels.h"
#include "shared_testdata.h"

namespace velk::kit::testing {

inline std::string TestData(const std::string& relative) { return velk::testdata::Path(relative); }

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under /tmp, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/velk-kit-test-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the files in the directory, hidden ones included, so a left-behind temporary shows.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

// An image of RGBA pixels, rows top first.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The pixels of a kit image, palette applied, alpha 255.
inline Rgba ToRgba(const imgdes& image) {
  Rgba out;
  out.width = image.width;
  out.height = image.length;
  out.pixels.resize(static_cast<size_t>(image.width) * image.length * 4);
  uint8_t* p = out.pixels.data();
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* row = image.Row(y);
    for (int x = 0; x < image.width; ++x, p += 4) {
      Rgb c;
      if (image.bpp == 24) {
        c = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      } else {
        int index = image.bpp == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
        c = image.palette[index];
      }
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
  return out;
}

// Loads a file's bytes as the program does, through a format's in-memory operations: the header's
// size and depth, then the pixels. kOk, or the first failure's code (nothing is left allocated).
inline int LoadFromBytes(int (*info)(Bytes, uint64_t, FileInfo*), int (*load)(Bytes, imgdes*),
                         const std::vector<uint8_t>& file, imgdes* image) {
  FileInfo header;
  int rc = info(file, file.size(), &header);
  if (rc != kOk) return rc;
  rc = cmallocimage(image, header.width, header.length, header.bpp);
  if (rc != kOk) return rc;
  rc = load(file, image);
  if (rc != kOk) freeimage(image);
  return rc;
}

// Runs a shell command and gives its standard output; `ok` is false when it did not exit with 0.
inline std::string RunCommand(const std::string& command, bool* ok = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return output;
  }
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool HaveImageMagick() {
  static int have = -1;
  if (have < 0) {
    bool ok = false;
    RunCommand("convert -version >/dev/null 2>&1", &ok);
    have = ok ? 1 : 0;
  }
  return have == 1;
}

// Decodes any picture ImageMagick reads (the first frame) into RGBA; false when it cannot. `options`
// go after the input (ImageMagick 6 keeps a TGA's rows as stored and only records the origin, so
// TGA files need "-auto-orient").
inline bool MagickRgba(const std::string& path, Rgba* out, const std::string& options = "") {
  bool ok = false;
  std::string pam =
      RunCommand("convert " + ShellQuote(path + "[0]") + " " + options + " -depth 8 pam:- 2>/dev/null", &ok);
  return ok && velk::pam::ToRgba(pam, &out->width, &out->height, &out->pixels);
}

// Pixels of `ours` that differ from `reference` by more than `tolerance` in a colour channel.
// The kit keeps no alpha, so pixels the reference shows fully transparent are not compared.
inline long CountDifferences(const Rgba& ours, const Rgba& reference, int tolerance = 0) {
  if (ours.width != reference.width || ours.height != reference.height) return -1;
  long differ = 0;
  for (size_t i = 0; i < ours.pixels.size(); i += 4) {
    if (reference.pixels[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) {
      int d = static_cast<int>(ours.pixels[i + c]) - static_cast<int>(reference.pixels[i + c]);
      if (d > tolerance || d < -tolerance) {
        ++differ;
        break;
      }
    }
  }
  return differ;
}

// One row of the conformance table (expectations.tsv).
struct Expectation {
  std::string path, format, expect, note;
  std::vector<std::string> references;  // acceptable renderings; empty when none is given
};

using velk::testdata::Folders;

inline std::vector<Expectation> ReadExpectations(const std::string& format,
                                                 Folders folders = Folders::kInRepository) {
  std::vector<Expectation> rows;
  std::ifstream in(TestData("expectations.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 3 || fields[1] != format || !velk::testdata::Takes(folders, fields[0])) continue;
    Expectation e;
    e.path = fields[0];
    e.format = fields[1];
    e.expect = fields[2];
    if (fields.size() > 4) e.note = fields[4];
    if (fields.size() > 3 && !fields[3].empty()) {
      std::string refs = fields[3];
      size_t s = 0;
      for (;;) {
        size_t bar = refs.find('|', s);
        e.references.push_back(refs.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
        if (bar == std::string::npos) break;
        s = bar + 1;
      }
    }
    rows.push_back(e);
  }
  return rows;
}


// What a reader made of a file: the kit's code at the step that stopped it, or the picture.
struct Outcome {
  bool accepted = false;
  int code = 0;
  FileInfo info;
  Rgba pixels;
  int depth = 0;  // bits per pixel of the image it was loaded into
  Rgb palette[256];
  int colors = 0;
  std::vector<uint8_t> raw;  // the image's rows as held (indices for 1 and 8 bits)
};

using InfoOp = int (*)(const char*, FileInfo*);
using LoadOp = int (*)(const char*, imgdes*);

// Info, allocation with the depth the kit holds the file in, load; the image is released again.
inline Outcome DecodeFile(const std::string& path, InfoOp info, LoadOp load,
                          const std::function<int(int)>& holdingDepth) {
  Outcome o;
  o.code = info(path.c_str(), &o.info);
  if (o.code != kOk) return o;
  o.depth = holdingDepth(o.info.bpp);
  imgdes image;
  o.code = cmallocimage(&image, o.info.width, o.info.length, o.depth == 0 ? o.info.bpp : o.depth);
  if (o.code != kOk) return o;
  o.code = load(path.c_str(), &image);
  if (o.code == kOk) {
    o.accepted = true;
    o.pixels = ToRgba(image);
    o.colors = image.colors;
    std::memcpy(o.palette, image.palette, sizeof o.palette);
    o.raw.assign(image.ibuff, image.ibuff + image.bytesPerRow * static_cast<size_t>(image.length));
  }
  freeimage(&image);
  return o;
}

inline int RawIndex(const Outcome& o, int x, int y) {
  size_t stride = o.raw.size() / static_cast<size_t>(o.pixels.height);
  const uint8_t* row = o.raw.data() + stride * static_cast<size_t>(y);
  return o.depth == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
}

// Tally of a conformance run.
struct ConformanceTally {
  int decodeRows = 0, decodePassed = 0;
  int refuseRows = 0, refusePassed = 0;
  int eitherRows = 0, eitherAccepted = 0, eitherRefused = 0, eitherPassed = 0;
  std::vector<std::string> refusedEither;
  std::string Summary(const std::string& format) const {
    std::ostringstream s;
    s << format << ": decode " << decodePassed << "/" << decodeRows << ", refuse " << refusePassed << "/"
      << refuseRows << ", either " << eitherPassed << "/" << eitherRows << " (" << eitherAccepted
      << " decoded to the reference, " << eitherRefused << " refused)";
    for (const std::string& r : refusedEither) s << "\n  refused: " << r;
    return s.str();
  }
};

// What a file-specific check found: compare with the reference as usual, already verified (no
// reference comparison), or failed.
enum class Verdict { kCompareReference, kVerified, kFailed };

// Walks the conformance rows of one format: `decode` rows must load and match a reference when one is
// given, `refuse` rows must be refused with one of `refusalCodes`, `either` rows may go either way
// but a picture must match its reference. `check` may add file-specific checks; `tolerance` gives a channel tolerance per row.
inline ConformanceTally RunConformance(const std::string& format, InfoOp info, LoadOp load,
                                       const std::function<int(int)>& holdingDepth,
                                       const std::vector<int>& refusalCodes,
                                       const std::function<Verdict(const Expectation&, const Outcome&)>& check,
                                       const std::function<int(const Expectation&)>& tolerance,
                                       Folders folders = Folders::kInRepository) {
  ConformanceTally t;
  std::vector<Expectation> rows = ReadExpectations(format, folders);
  EXPECT_FALSE(rows.empty()) << "no rows for " << format;
  bool magick = HaveImageMagick();
  for (const Expectation& e : rows) {
    SCOPED_TRACE(e.path);
    Outcome o = DecodeFile(TestData(e.path), info, load, holdingDepth);
    bool refusedCleanly = !o.accepted && std::find(refusalCodes.begin(), refusalCodes.end(), o.code) != refusalCodes.end();
    bool matches = true;
    if (o.accepted) {
      Verdict v = check(e, o);
      matches = v != Verdict::kFailed;
      if (v == Verdict::kCompareReference && !e.references.empty() && magick) {
        bool any = false;
        std::string tried;
        for (const std::string& ref : e.references) {
          Rgba r;
          if (!MagickRgba(TestData(ref), &r)) {
            tried += " (" + ref + " unreadable)";
            continue;
          }
          long d = CountDifferences(o.pixels, r, tolerance(e));
          if (d == 0) {
            any = true;
            break;
          }
          tried += " " + ref + ": " + std::to_string(d) + " pixels differ";
        }
        matches = any;
        if (!any) ADD_FAILURE() << e.path << " does not match its reference:" << tried;
      } else if (!matches) {
        ADD_FAILURE() << e.path << " failed its own check";
      }
    }
    if (e.expect == "decode") {
      ++t.decodeRows;
      if (o.accepted && matches) ++t.decodePassed;
      else if (!o.accepted) ADD_FAILURE() << e.path << " should decode, code " << o.code;
    } else if (e.expect == "refuse") {
      ++t.refuseRows;
      if (refusedCleanly) ++t.refusePassed;
      else ADD_FAILURE() << e.path << " should be refused; " << (o.accepted ? "accepted" : "code " + std::to_string(o.code));
    } else {
      ++t.eitherRows;
      if (o.accepted && matches) ++t.eitherAccepted, ++t.eitherPassed;
      if (refusedCleanly) ++t.eitherRefused, ++t.eitherPassed, t.refusedEither.push_back(e.path + " (" + std::to_string(o.code) + ")");
      if (!o.accepted && !refusedCleanly) ADD_FAILURE() << e.path << " refused with an unexpected code " << o.code;
    }
  }
  return t;
}

}  // namespace velk::kit::testing
