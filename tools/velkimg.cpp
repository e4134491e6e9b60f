// velkimg: the imaging kit from the command line, for benchmarks and for trying files by hand.
//
//   velkimg info FILE                 type, width, length and bits per pixel, as the program sees them
//   velkimg load FILE                 reads the picture into memory and drops it
//   velkimg convert IN OUT [QUALITY]  reads IN and writes OUT in the format of OUT's extension
//
// Formats are chosen by extension as the program does. The picture is held in the depth the kit
// loads the file in; a depth the target does not take is widened (palette pictures to 24 bits),
// expanded (1 to 8 bits) or reduced to 256 colours.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/filetypes.h"
#include "kit/codec_table.h"
#include "kit/codecs.h"
#include "kit/memory_codecs.h"
#include "state/globals.h"

using namespace velk;
using namespace velk::kit;

namespace {

// The depths a conversion brings a picture to for the format, from its row of the codec table.
std::vector<int> WriterDepths(const Codec& codec) {
  switch (codec.saveDepths) {
    case SaveDepths::kPaletteOnly: return {8};
    case SaveDepths::kTrueColourOnly: return {24};
    case SaveDepths::kAsLoaded: break;
  }
  return codec.type == kJpg ? std::vector<int>{8, 24} : std::vector<int>{1, 8, 24};
}

int Fail(const char* file, const char* what, int code) {
  std::fprintf(stderr, "velkimg: %s: %s (kit code %d)\n", file, what, code);
  return 1;
}

bool Takes(const Codec& codec, int depth) {
  for (int d : WriterDepths(codec))
    if (d == depth) return true;
  return false;
}

// The depth the kit holds a file in: the reported depth, except where the row says otherwise (BMP
// files of 2, 4, 16 and 32 bits).
int HoldingDepth(const Codec& codec, int bpp) { return codec.holdingDepth ? codec.holdingDepth(bpp) : bpp; }

// Loads `name` into `image`; 0 or a message already printed.
int Load(const char* name, imgdes* image, int16_t* type) {
  int rc = GetImageInfo(name, type);
  if (rc != 0) return Fail(name, "cannot read the header", rc);
  const Codec& f = CodecOf(*type);
  int depth = HoldingDepth(f, ImageInfo.iBitsPerPixel);
  rc = cmallocimage(image, ImageInfo.iWidth, ImageInfo.iLength, depth);
  if (rc != 0) return Fail(name, "cannot allocate the image", rc);
  rc = f.load(name, image);
  if (rc != 0) {
    freeimage(image);
    return Fail(name, "cannot load the picture", rc);
  }
  return 0;
}

// A palette picture as 24 bits.
int Widen(imgdes* image) {
  imgdes wide;
  int rc = cmallocimage(&wide, image->width, image->length, 24);
  if (rc != 0) return rc;
  for (int y = 0; y < image->length; ++y) {
    const uint8_t* in = image->Row(y);
    uint8_t* out = wide.Row(y);
    for (int x = 0; x < image->width; ++x, out += 3) {
      int index = image->bpp == 8 ? in[x] : (in[x >> 3] >> (7 - (x & 7))) & 1;
      const Rgb& c = image->palette[index];
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
    }
  }
  freeimage(image);
  *image = wide;
  return 0;
}

// A 1-bit picture as 8-bit indices with the same two colours.
int Expand(imgdes* image) {
  imgdes eight;
  int rc = cmallocimage(&eight, image->width, image->length, 8);
  if (rc != 0) return rc;
  for (int y = 0; y < image->length; ++y)
    for (int x = 0; x < image->width; ++x) eight.Row(y)[x] = (image->Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
  eight.palette[0] = image->palette[0];
  eight.palette[1] = image->palette[1];
  eight.colors = 2;
  freeimage(image);
  *image = eight;
  return 0;
}

// A 24-bit picture reduced to 256 colours.
int Reduce(imgdes* image) {
  imgdes eight;
  int rc = cmallocimage(&eight, image->width, image->length, 8);
  if (rc != 0) return rc;
  rc = convertrgbtopal(256, image, &eight);
  if (rc != 0) {
    freeimage(&eight);
    return rc;
  }
  freeimage(image);
  *image = eight;
  return 0;
}

bool GreyPalette(const imgdes& image) {
  for (int i = 0; i < 256; ++i)
    if (image.palette[i].r != i || image.palette[i].g != i || image.palette[i].b != i) return false;
  return true;
}

// Brings the picture to a depth the target takes.
int Fit(imgdes* image, const Codec& target, int16_t targetType) {
  bool colourEight = targetType == kJpg && image->bpp == 8 && !GreyPalette(*image);
  if (Takes(target, image->bpp) && !colourEight) return 0;
  if (image->bpp == 24 && Takes(target, 8)) return Reduce(image);
  if (Takes(target, 24)) return Widen(image);
  if (image->bpp == 1 && Takes(target, 8)) return Expand(image);
  return kBadDepth;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: velkimg info FILE | load FILE | convert IN OUT [QUALITY]\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "info") {
    int16_t type = 0;
    int rc = GetImageInfo(argv[2], &type);
    if (rc != 0) return Fail(argv[2], "cannot read the header", rc);
    std::printf("%s %d x %d, %d bits per pixel\n", CodecOf(type).label, ImageInfo.iWidth, ImageInfo.iLength,
                ImageInfo.iBitsPerPixel);
    return 0;
  }
  if (command == "load") {
    imgdes image;
    int16_t type = 0;
    if (Load(argv[2], &image, &type) != 0) return 1;
    freeimage(&image);
    return 0;
  }
  if (command == "convert" && argc >= 4) {
    int quality = argc >= 5 ? std::atoi(argv[4]) : 75;
    imgdes image;
    int16_t type = 0;
    if (Load(argv[2], &image, &type) != 0) return 1;
    const int16_t targetType = FileTypeOf(argv[3]);
    if (FindCodec(targetType) == nullptr) return Fail(argv[3], "is of no known type", kUnknownType);
    const Codec& target = CodecOf(targetType);
    // The writer first takes the picture as it is where it can (a 24-bit BMP, say), else it is
    // brought to a depth the row's conversion gives.
    if (!(targetType == kJpg && image.bpp == 8 && !GreyPalette(image))) {
      int rc = target.save(argv[3], &image, quality);
      if (rc != kBadDepth) {
        freeimage(&image);
        return rc == 0 ? 0 : Fail(argv[3], "cannot write the picture", rc);
      }
    }
    int rc = Fit(&image, target, targetType);
    if (rc != 0) {
      freeimage(&image);
      return Fail(argv[3], "cannot bring the picture to a depth the format takes", rc);
    }
    rc = target.save(argv[3], &image, quality);
    freeimage(&image);
    if (rc != 0) return Fail(argv[3], "cannot write the picture", rc);
    return 0;
  }
  std::fprintf(stderr, "velkimg: unknown command %s\n", argv[1]);
  return 2;
}
