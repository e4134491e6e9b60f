// velkcheck: reads pictures through the imaging kit as the program does and compares each with
// ImageMagick's decode of the same file, one tab-separated line a file, for runs over large sets of
// real-world pictures (tools/realworld.sh).
//
//   velkcheck [--reduce] FILE...     (no FILE: the names are read from standard input, one a line)
//
// Columns: file, type, info code, load code, width, length, bits per pixel as held, ImageMagick
// read it (1/0), the largest channel difference, PSNR in dB (99: identical), pixels compared, and
// with --reduce, for pictures held in 24 bits, the PSNR of the kit's 256-colour reduction and of
// ImageMagick's (both against the 24-bit picture, undithered), else "-"; then the largest channel
// difference and the PSNR over the pixels ImageMagick shows fully opaque (it un-premultiplies the colours of
// partly transparent pixels, which for files whose colours were never premultiplied pushes them to
// white; the kit shows the colours as stored).
// Comparison: pixels that ImageMagick shows fully transparent are skipped; where it shows them
// partly transparent, the kit's colour may be the stored one or the one composed on black.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "graphics/filetypes.h"
#include "kit/codecs.h"
#include "kit/memory_codecs.h"
#include "state/globals.h"

using namespace velk;
using namespace velk::kit;

namespace {

struct Rgba {
  int width = 0, height = 0, depth = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool Magick(const std::string& file, const std::string& options, Rgba* out);

// ImageMagick's decode of the first picture as 8-bit RGBA. TGA rows are put top first (ImageMagick
// 6 keeps them as stored and only records the origin).
bool Magick(const std::string& file, const std::string& options, Rgba* out) {
  std::string pam = Run("timeout 60 convert " + Quote(file + "[0]") + " " + options +
                        " -depth 8 pam:- 2>/dev/null");
  size_t end = pam.find("ENDHDR\n");
  if (pam.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
  // CMYK pictures (Adobe JPEG files) come as four inks: ImageMagick's conversion to RGB instead.
  if (pam.substr(0, end).find("TUPLTYPE CMYK") != std::string::npos)
    return options.find("sRGB") == std::string::npos && Magick(file, options + " -colorspace sRGB", out);
  int w = 0, h = 0, depth = 0, maxval = 0;
  size_t at = 3;
  while (at < end) {
    size_t nl = pam.find('\n', at);
    std::string line = pam.substr(at, nl - at);
    at = nl + 1;
    if (line.rfind("WIDTH ", 0) == 0) w = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT ", 0) == 0) h = std::atoi(line.c_str() + 7);
    if (line.rfind("DEPTH ", 0) == 0) depth = std::atoi(line.c_str() + 6);
    if (line.rfind("MAXVAL ", 0) == 0) maxval = std::atoi(line.c_str() + 7);
  }
  const size_t count = size_t(w) * h;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pam.data() + end + 7);
  if (maxval != 255 || depth < 1 || depth > 4 || pam.size() - end - 7 < count * depth) return false;
  out->width = w, out->height = h, out->depth = depth;
  out->pixels.resize(count * 4);
  for (size_t i = 0; i < count; ++i, data += depth) {
    uint8_t* p = &out->pixels[i * 4];
    bool grey = depth <= 2;
    p[0] = data[0], p[1] = grey ? data[0] : data[1], p[2] = grey ? data[0] : data[2];
    p[3] = depth == 2 ? data[1] : (depth == 4 ? data[3] : 255);
  }
  return true;
}

Rgba Render(const imgdes& image) {
  Rgba out;
  out.width = image.width, out.height = image.length;
  out.pixels.resize(size_t(image.width) * image.length * 4);
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* row = image.Row(y);
    for (int x = 0; x < image.width; ++x) {
      uint8_t* q = &out.pixels[(size_t(y) * image.width + x) * 4];
      Rgb c;
      if (image.bpp == 24) c = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
      else if (image.bpp == 8) c = image.palette[row[x]];
      else c = image.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
      q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = 255;
    }
  }
  return out;
}

struct Difference {
  int maxDiff = 0;
  double psnr = 99;
  size_t compared = 0;
};

// `ignoreAlpha`: every pixel counts, colours as stored; `opaqueOnly`: only the fully opaque ones.
Difference Compare(const Rgba& ours, const Rgba& ref, bool ignoreAlpha = false, bool opaqueOnly = false) {
  Difference best;
  best.psnr = -1;
  for (int composed = 0; composed < (ignoreAlpha ? 1 : 2); ++composed) {
    Difference d;
    double se = 0;
    for (size_t i = 0; i < ours.pixels.size(); i += 4) {
      const uint8_t a = ignoreAlpha ? 255 : ref.pixels[i + 3];
      if (a == 0 || (opaqueOnly && a != 255)) continue;
      ++d.compared;
      for (int c = 0; c < 3; ++c) {
        int expected = composed ? (ref.pixels[i + c] * a + 127) / 255 : ref.pixels[i + c];
        int diff = std::abs(int(ours.pixels[i + c]) - expected);
        d.maxDiff = std::max(d.maxDiff, diff);
        se += double(diff) * diff;
      }
    }
    double mse = d.compared ? se / (3.0 * d.compared) : 0;
    d.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    if (d.psnr > best.psnr) best = d;
  }
  return best;
}

int Load(int16_t type, const char* name, imgdes* image) {
  switch (type) {
    case kBmp: return loadbmp(name, image);
    case kGif: return loadgif(name, image);
    case kJpg: return loadjpg(name, image);
    case kPcx: return loadpcx(name, image);
    case kTga: return loadtga(name, image);
    default: return loadtif(name, image);
  }
}

// The depth the kit holds a file in (BMP files of 2, 4, 16 and 32 bits differ from the reported).
int HoldingDepth(int16_t type, int bpp) { return type == kBmp ? BmpHoldingDepth(bpp) : bpp; }

void Check(const std::string& file, bool reduce) {
  int16_t type = 0;
  int info = GetImageInfo(file.c_str(), &type);
  int load = 0, width = 0, length = 0, bpp = 0;
  imgdes image;
  bool loaded = false;
  if (info == 0) {
    width = ImageInfo.iWidth, length = ImageInfo.iLength, bpp = HoldingDepth(type, ImageInfo.iBitsPerPixel);
    if (int64_t{width} * length > (int64_t{1} << 27)) {
      load = kNoMemory;
    } else {
      load = cmallocimage(&image, width, length, bpp);
      if (load == 0) {
        load = Load(type, file.c_str(), &image);
        if (load == 0) loaded = true;
        else freeimage(&image);
      }
    }
  }
  Rgba ref;
  bool magick = Magick(file, type == kTga ? "-auto-orient" : "", &ref);
  std::string diff = "-\t-\t-", reduction = "-", opaque = "-\t-";
  if (loaded) {
    Rgba ours = Render(image);
    if (magick && ref.width == ours.width && ref.height == ours.height) {
      Difference d = Compare(ours, ref);
      char text[64];
      std::snprintf(text, sizeof text, "%d\t%.2f\t%zu", d.maxDiff, d.psnr, d.compared);
      diff = text;
      Difference o = Compare(ours, ref, false, true);
      char t[48];
      std::snprintf(t, sizeof t, "%d\t%.2f", o.maxDiff, o.psnr);
      opaque = t;
    } else if (magick) {
      diff = "size\t-\t-";
    }
    if (reduce && image.bpp == 24 && int64_t{width} * length <= 4000000) {
      imgdes eight;
      if (cmallocimage(&eight, width, length, 8) == 0) {
        if (convertrgbtopal(256, &image, &eight) == 0) {
          double ourPsnr = Compare(Render(eight), ours, true).psnr;
          Rgba opaque, theirs;
          std::string im = "-";
          std::string options = type == kTga ? "-auto-orient -alpha off" : "-alpha off";
          if (Magick(file, options, &opaque) && Magick(file, options + " +dither -colors 256", &theirs) &&
              opaque.pixels.size() == theirs.pixels.size()) {
            char t[32];
            std::snprintf(t, sizeof t, "%.2f", Compare(theirs, opaque, true).psnr);
            im = t;
          }
          char text[64];
          std::snprintf(text, sizeof text, "%.2f/%s", ourPsnr, im.c_str());
          reduction = text;
        }
        freeimage(&eight);
      }
    }
    freeimage(&image);
  }
  std::printf("%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%s\t%s\n", file.c_str(), type, info, load, width,
              length, bpp, magick ? 1 : 0, diff.c_str(), reduction.c_str(), opaque.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool reduce = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reduce") == 0) reduce = true;
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::string line;
    while (std::getline(std::cin, line))
      if (!line.empty()) files.push_back(line);
  }
  for (const std::string& f : files) Check(f, reduce);
  return 0;
}
