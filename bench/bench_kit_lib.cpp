// bench_kit_lib: the kit's GIF, JPEG and TIFF paths and its colour reduction as one-shot commands,
// for bench/kit_lib.sh to time next to other tools doing the same work.
//
//   bench_kit_lib load IN               read IN (type by extension) and drop it
//   bench_kit_lib convert IN OUT [Q]    read IN, write OUT (type by extension); a 24-bit picture
//                                       bound for GIF is reduced to 256 colours first; JPEG
//                                       quality Q (default 90)
//   bench_kit_lib quantize IN OUT.gif   read a 24-bit IN, reduce it to 256 colours and write it;
//                                       prints the reduction's own time and the PSNR against IN
//
// Exit status 0 on success, 1 with a message on failure, 2 for a wrong command line.
#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/codecs.h"

using namespace velk::kit;

namespace {

std::string Extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  std::string e = dot ? dot + 1 : "";
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return e;
}

int Info(const std::string& e, const char* name, FileInfo* info) {
  if (e == "bmp") return bmpinfo(name, info);
  if (e == "gif") return gifinfo(name, info);
  if (e == "jpg" || e == "jpeg") return jpeginfo(name, info);
  if (e == "pcx") return pcxinfo(name, info);
  if (e == "tga") return tgainfo(name, info);
  return tiffinfo(name, info);
}

int Load(const std::string& e, const char* name, imgdes* image) {
  if (e == "bmp") return loadbmp(name, image);
  if (e == "gif") return loadgif(name, image);
  if (e == "jpg" || e == "jpeg") return loadjpg(name, image);
  if (e == "pcx") return loadpcx(name, image);
  if (e == "tga") return loadtga(name, image);
  return loadtif(name, image);
}

int Save(const std::string& e, const char* name, imgdes* image, int quality) {
  if (e == "bmp") return savebmp(name, image, 0);
  if (e == "gif") return savegif(name, image);
  if (e == "jpg" || e == "jpeg") return savejpg(name, image, quality);
  if (e == "pcx") return savepcx(name, image);
  if (e == "tga") return savetga(name, image, 0);
  return savetif(name, image, 0);
}

int Fail(const char* name, const char* step, int code) {
  std::fprintf(stderr, "bench_kit_lib: %s: %s failed (%d)\n", name, step, code);
  return 1;
}

int Read(const char* name, imgdes* image) {
  std::string e = Extension(name);
  FileInfo info;
  int r = Info(e, name, &info);
  if (r != kOk) return Fail(name, "information", r);
  r = cmallocimage(image, info.width, info.length, info.bpp);
  if (r != kOk) return Fail(name, "allocation", r);
  r = Load(e, name, image);
  if (r != kOk) {
    freeimage(image);
    return Fail(name, "loading", r);
  }
  return 0;
}

double Psnr(const imgdes& source, const imgdes& reduced) {
  double se = 0;
  for (int y = 0; y < source.length; ++y) {
    const uint8_t* p = source.Row(y);
    const uint8_t* q = reduced.Row(y);
    for (int x = 0; x < source.width; ++x, p += 3) {
      const Rgb& c = reduced.palette[q[x]];
      double dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
      se += dr * dr + dg * dg + db * db;
    }
  }
  double mse = se / (3.0 * source.width * source.length);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_kit_lib load IN | convert IN OUT [Q] | quantize IN OUT.gif\n");
    return 2;
  }
  std::string op = argv[1];
  imgdes image;
  if (op == "load" && argc == 3) {
    if (Read(argv[2], &image)) return 1;
    freeimage(&image);
    return 0;
  }
  if (op == "convert" && (argc == 4 || argc == 5)) {
    int quality = argc == 5 ? std::atoi(argv[4]) : 90;
    if (Read(argv[2], &image)) return 1;
    std::string e = Extension(argv[3]);
    imgdes* out = &image;
    imgdes reduced;
    if (e == "gif" && image.bpp == 24) {
      int r = cmallocimage(&reduced, image.width, image.length, 8);
      if (r == kOk) r = convertrgbtopal(256, &image, &reduced);
      if (r != kOk) return Fail(argv[2], "colour reduction", r);
      out = &reduced;
    }
    int r = Save(e, argv[3], out, quality);
    if (out != &image) freeimage(&reduced);
    freeimage(&image);
    return r == kOk ? 0 : Fail(argv[3], "saving", r);
  }
  if (op == "quantize" && argc == 4) {
    if (Read(argv[2], &image)) return 1;
    imgdes reduced;
    int r = cmallocimage(&reduced, image.width, image.length, 8);
    if (r != kOk) return Fail(argv[2], "allocation", r);
    auto start = std::chrono::steady_clock::now();
    r = convertrgbtopal(256, &image, &reduced);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r != kOk) return Fail(argv[2], "colour reduction", r);
    std::printf("reduction %.3f s, %d colours, PSNR %.2f dB\n", seconds, reduced.colors,
                Psnr(image, reduced));
    r = savegif(argv[3], &reduced);
    freeimage(&reduced);
    freeimage(&image);
    return r == kOk ? 0 : Fail(argv[3], "saving", r);
  }
  std::fprintf(stderr, "usage: bench_kit_lib load IN | convert IN OUT [Q] | quantize IN OUT.gif\n");
  return 2;
}
