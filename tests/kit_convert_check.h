// A picture converted through the real program (velk -c) and both files decoded by ImageMagick: the
// kit's tests use it to show that what a reader fixes also reaches the user's conversion.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "pam_pixels.h"
#include "process_util.h"
#include "shell_command.h"

namespace velk::kit::convertcheck {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The first frame of `file` as ImageMagick decodes it; empty when it cannot.
inline Picture MagickDecode(const std::string& file, const std::string& options = "") {
  Picture p;
  std::string pam = velk::testing_support::Shell(
      "convert " + velk::testing_support::ShellQuote(file + "[0]") + " " + options +
      " -depth 8 pam:- 2>/dev/null");
  if (!velk::pam::ToRgba(pam, &p.width, &p.height, &p.rgba)) return Picture{};
  return p;
}

inline bool HaveMagick() {
  static const bool have = std::system("command -v convert >/dev/null 2>&1") == 0;
  return have;
}

struct Conversion {
  int exitCode = -1;
  std::string out, log;   // standard output and velk.log
  bool written = false;   // the target file exists
  Picture source, target; // ImageMagick's decode of each
  double psnr = 0;        // target against source, over the pixels the source shows opaque
  int maxDiff = 0;
};

// Copies `source` into a fresh directory as `name`, runs `velk -c name type` there and decodes the
// source and the result with ImageMagick.
inline Conversion ConvertWithVelk(const std::string& source, const std::string& name,
                                  const std::string& type) {
  Conversion c;
  velktest::TempDir dir;
  std::filesystem::copy_file(source, dir / name);
  velktest::RunResult r =
      velktest::Run(VELK_BINARY, {"-c", name, type}, dir.path(), {"VELK_HOME=" + dir.path().string()});
  c.exitCode = r.exitCode;
  c.out = r.out;
  c.log = velktest::ReadWhole(dir / "velk.log");
  std::string target = (dir / std::filesystem::path(name).stem()).string() + "." + type;
  c.written = std::filesystem::exists(target);
  if (!c.written || !HaveMagick()) return c;
  c.source = MagickDecode(source);
  c.target = MagickDecode(target);
  if (c.source.width != c.target.width || c.source.height != c.target.height ||
      c.source.rgba.empty())
    return c;
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i < c.source.rgba.size(); i += 4) {
    if (c.source.rgba[i + 3] == 0) continue;
    ++n;
    for (int k = 0; k < 3; ++k) {
      int d = std::abs(int(c.source.rgba[i + k]) - int(c.target.rgba[i + k]));
      c.maxDiff = std::max(c.maxDiff, d);
      se += double(d) * d;
    }
  }
  double mse = n ? se / (3.0 * n) : 0;
  c.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  return c;
}

}  // namespace velk::kit::convertcheck
