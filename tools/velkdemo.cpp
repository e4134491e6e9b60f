// velkdemo: makes the demo folder of pictures that the README's run command opens.
//
//   velkdemo OUTPUT [ARCHIVEDIR]
//
// Writes a few pictures in all six formats into OUTPUT with the kit's own writers: colour bars, a
// photo-like sunset, a hue gradient, a Mandelbrot set with its palette, a plasma GIF with a comment
// block, and a two-colour line drawing. With ARCHIVEDIR (the directory where the program keeps its
// archives), an archive demo.vlk holding some of them is made there with the program's own "-a".
// Exit code 0 when everything was made, 1 when a picture failed, 2 when only the archive failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit/image.h"
#include "platform/files.h"

using namespace velk;

namespace {

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); }

// A small deterministic noise, so the pictures are the same on every machine.
double Noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0 - 0.5;
}

void Put(kit::imgdes& image, int x, int y, double r, double g, double b) {
  uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 3;
  p[0] = Clamp(r);
  p[1] = Clamp(g);
  p[2] = Clamp(b);
}

void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
  h = std::fmod(h, 1.0) * 6;
  int i = static_cast<int>(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  *r = rgb[i % 6][0] * 255;
  *g = rgb[i % 6][1] * 255;
  *b = rgb[i % 6][2] * 255;
}

// Colour bars over a grey ramp, with a grid and a circle: a test pattern for the 24-bit mode.
void ColourBars(kit::imgdes& im) {
  static const double bars[7][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                    {235, 16, 235},  {235, 16, 16},  {16, 16, 235}};
  for (int y = 0; y < im.length; ++y) {
    for (int x = 0; x < im.width; ++x) {
      double r, g, b;
      if (y < im.length * 2 / 3) {
        const double* c = bars[x * 7 / im.width];
        r = c[0], g = c[1], b = c[2];
      } else if (y < im.length * 5 / 6) {
        r = g = b = 255.0 * x / (im.width - 1);
      } else {
        bool cell = ((x / 20) + (y / 20)) % 2 == 0;
        r = g = b = cell ? 40 : 200;
      }
      double dx = x - im.width / 2.0, dy = y - im.length / 2.0;
      double d = std::sqrt(dx * dx + dy * dy);
      if (std::fabs(d - 150) < 2 || x % 80 == 0 || y % 80 == 0) r = g = b = 0;
      Put(im, x, y, r, g, b);
    }
  }
}

// A photo-like scene: sky, sun with its glow, sea with the sun's reflection, a far shore.
void Sunset(kit::imgdes& im) {
  const double horizon = im.length * 0.62, sunX = im.width * 0.62, sunY = im.length * 0.48;
  for (int y = 0; y < im.length; ++y) {
    for (int x = 0; x < im.width; ++x) {
      double r, g, b;
      double dx = x - sunX, dy = y - sunY, d = std::sqrt(dx * dx + dy * dy);
      double shore = horizon - 18 - 14 * std::sin(x * 0.013) - 8 * std::sin(x * 0.041 + 1);
      if (y < horizon) {
        double t = y / horizon;
        r = 60 + 195 * t;
        g = 30 + 110 * t * t;
        b = 110 - 60 * t;
        double glow = std::exp(-d / 90.0);
        r += 120 * glow, g += 90 * glow, b += 30 * glow;
        if (d < 38) r = 255, g = 235 - d, b = 170 - 2 * d;
        if (y > shore && y < horizon) {
          r = 40 + 20 * t, g = 25 + 10 * t, b = 45;  // the shore's hills, dark against the sky
        }
      } else {
        double t = (y - horizon) / (im.length - horizon);
        r = 70 - 40 * t;
        g = 40 - 10 * t;
        b = 90 - 20 * t;
        double wave = std::sin(y * 0.9 + std::sin(x * 0.05) * 3);
        double path = std::exp(-std::fabs(x - sunX) / (18 + 60 * t)) * (0.6 + 0.4 * wave);
        r += 200 * path, g += 140 * path, b += 60 * path;
      }
      double n = Noise(x, y) * 10;
      Put(im, x, y, r + n, g + n, b + n);
    }
  }
}

// Hue across, brightness down.
void HueGradient(kit::imgdes& im) {
  for (int y = 0; y < im.length; ++y)
    for (int x = 0; x < im.width; ++x) {
      double r, g, b;
      HsvToRgb(static_cast<double>(x) / im.width, 1.0 - 0.5 * y / im.length, 1.0 - 0.7 * y / im.length,
               &r, &g, &b);
      Put(im, x, y, r, g, b);
    }
}

// The Mandelbrot set in 256 palette colours.
void Mandelbrot(kit::imgdes& im) {
  for (int i = 0; i < 256; ++i) {
    double r, g, b;
    HsvToRgb(0.6 + i / 40.0, 0.8, i == 255 ? 0 : 0.3 + 0.7 * std::min(1.0, i / 20.0), &r, &g, &b);
    im.palette[i] = {Clamp(r), Clamp(g), Clamp(b)};
  }
  im.colors = 256;
  for (int y = 0; y < im.length; ++y)
    for (int x = 0; x < im.width; ++x) {
      double cr = -2.2 + 3.2 * x / im.width, ci = -1.2 + 2.4 * y / im.length;
      double zr = 0, zi = 0;
      int n = 0;
      while (n < 255 && zr * zr + zi * zi < 4) {
        double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      im.Row(y)[x] = static_cast<uint8_t>(n);
    }
}

// A plasma of sines over a rainbow palette.
void Plasma(kit::imgdes& im) {
  for (int i = 0; i < 256; ++i) {
    double r, g, b;
    HsvToRgb(i / 256.0, 0.8, 1.0, &r, &g, &b);
    im.palette[i] = {Clamp(r), Clamp(g), Clamp(b)};
  }
  im.colors = 256;
  for (int y = 0; y < im.length; ++y)
    for (int x = 0; x < im.width; ++x) {
      double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                 std::sin(std::sqrt(static_cast<double>(x * x + y * y)) / 9.0);
      im.Row(y)[x] = static_cast<uint8_t>(static_cast<int>((v + 4) * 32) & 0xFF);
    }
}

// Two colours: a moire of rings and a frame.
void LineArt(kit::imgdes& im) {
  im.palette[0] = {255, 255, 255};
  im.palette[1] = {0, 0, 0};
  im.colors = 2;
  std::memset(im.ibuff, 0, im.bytesPerRow * static_cast<size_t>(im.length));
  for (int y = 0; y < im.length; ++y)
    for (int x = 0; x < im.width; ++x) {
      double d1 = std::hypot(x - im.width * 0.35, y - im.length * 0.5);
      double d2 = std::hypot(x - im.width * 0.65, y - im.length * 0.5);
      bool ink = (static_cast<int>(d1 / 6) + static_cast<int>(d2 / 6)) % 2 == 0;
      if (x < 4 || y < 4 || x >= im.width - 4 || y >= im.length - 4) ink = true;
      if (ink) im.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

// Puts a comment extension before the first image of a GIF file (which then is a GIF89a).
bool AddGifComment(const std::string& path, const std::string& comment) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF", 3) != 0) return false;
  size_t at = 13;
  if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
  if (at > bytes.size()) return false;
  std::vector<uint8_t> block = {0x21, 0xFE};
  for (size_t pos = 0; pos < comment.size(); pos += 255) {
    size_t len = std::min<size_t>(255, comment.size() - pos);
    block.push_back(static_cast<uint8_t>(len));
    block.insert(block.end(), comment.begin() + static_cast<long>(pos),
                 comment.begin() + static_cast<long>(pos + len));
  }
  block.push_back(0);
  bytes.insert(bytes.begin() + static_cast<long>(at), block.begin(), block.end());
  std::memcpy(bytes.data() + 3, "89a", 3);
  f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Picture {
  const char* name;
  int width, length, bpp;
  void (*draw)(kit::imgdes&);
};

int Save(const std::string& path, kit::imgdes& image) {
  const char* dot = std::strrchr(path.c_str(), '.');
  std::string ext = dot ? dot + 1 : "";
  if (ext == "bmp") return kit::savebmp(path.c_str(), &image, 0);
  if (ext == "gif") return kit::savegif(path.c_str(), &image);
  if (ext == "jpg") return kit::savejpg(path.c_str(), &image, 90);
  if (ext == "pcx") return kit::savepcx(path.c_str(), &image);
  if (ext == "tga") return kit::savetga(path.c_str(), &image, 0);
  return kit::savetif(path.c_str(), &image, 0);
}

// Runs the program's own "-a" in the output folder, so the entries carry bare names.
bool MakeArchive(const std::string& output, const std::string& archiveDir,
                 const std::vector<std::string>& names) {
  std::string velk = platform::ExecutableDir() + "/velk";
  if (access(velk.c_str(), X_OK) != 0) return false;
  mkdir(archiveDir.c_str(), 0755);
  std::string archive = archiveDir + "/demo.vlk";
  if (archive[0] != '/') archive = platform::CurrentDirectory() + "/" + archive;
  unlink(archive.c_str());
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(output.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);  // its progress lines are not the demo's business
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv = {const_cast<char*>(velk.c_str()), const_cast<char*>("-a"),
                               const_cast<char*>(archive.c_str())};
    for (const std::string& n : names) argv.push_back(const_cast<char*>(n.c_str()));
    argv.push_back(nullptr);
    execv(velk.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && access(archive.c_str(), R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: velkdemo OUTPUT [ARCHIVEDIR]\n");
    return 1;
  }
  std::string output = argv[1];
  mkdir(output.c_str(), 0755);

  static const Picture kPictures[] = {
      {"bars.bmp", 640, 480, 24, ColourBars},      {"sunset.jpg", 640, 480, 24, Sunset},
      {"gradient.tga", 640, 480, 24, HueGradient}, {"mandel.pcx", 800, 600, 8, Mandelbrot},
      {"plasma.gif", 320, 240, 8, Plasma},         {"lineart.tif", 640, 480, 1, LineArt},
      {"sunset.tif", 640, 480, 24, Sunset},        {"mandel.gif", 1024, 768, 8, Mandelbrot},
  };
  int failures = 0;
  for (const Picture& p : kPictures) {
    kit::imgdes image;
    std::string path = output + "/" + p.name;
    if (kit::cmallocimage(&image, p.width, p.length, p.bpp) != 0) {
      std::fprintf(stderr, "velkdemo: no memory for %s\n", p.name);
      ++failures;
      continue;
    }
    p.draw(image);
    int result = Save(path, image);
    kit::freeimage(&image);
    if (result != 0) {
      std::fprintf(stderr, "velkdemo: writing %s failed (%d)\n", path.c_str(), result);
      ++failures;
    }
  }
  const std::string comment =
      "Velk demo folder.\r"
      "This GIF carries a comment block before its image; ALT-S shows it.\r"
      "bars.bmp      colour bars, 640x480, 24 bits\r"
      "sunset.jpg    a photo-like sunset, 640x480, 24 bits (also as sunset.tif)\r"
      "gradient.tga  hue and brightness, 640x480, 24 bits\r"
      "mandel.pcx    the Mandelbrot set, 800x600, 256 colours (mandel.gif: 1024x768)\r"
      "plasma.gif    this plasma, 320x240, 256 colours\r"
      "lineart.tif   rings, 640x480, 2 colours\r"
      "Convert with ALT-1 to ALT-6, or from the command line: velk -c '*.bmp' gif";
  if (!AddGifComment(output + "/plasma.gif", comment)) {
    std::fprintf(stderr, "velkdemo: could not add the comment to plasma.gif\n");
    ++failures;
  }
  if (failures) return 1;
  if (argc == 3 &&
      !MakeArchive(output, argv[2], {"bars.bmp", "plasma.gif", "lineart.tif", "mandel.pcx"})) {
    std::fprintf(stderr, "velkdemo: the demo archive was not made (velk -a failed)\n");
    return 2;
  }
  return 0;
}
