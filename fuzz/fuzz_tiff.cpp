// The TIFF reader on any bytes: information and loading must never crash, hang or touch memory
// outside their buffers. A picture that loads is saved and must read back to the same pixels and
// colours; one with an alpha plane is saved from its straight colours (as a conversion saves it)
// and must read back to the same alpha, and the same colours where it is opaque.
#include "fuzz_gif_jpeg_tiff.h"
#include "kit/alpha.h"

using namespace velk::kit;
using namespace velk::kit::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* file = InputFile(data, size);
  imgdes image;
  if (!InfoAndLoad(file, tiffinfo, loadtif, &image)) return 0;
  std::string out = OutputFile("again.tif");
  if (image.alpha) {
    imgdes straight;
    if (cmallocimage(&straight, image.width, image.length, 24) != kOk || StraightRgba(image, &straight) != kOk ||
        savetif(out.c_str(), &straight, 0) != kOk)
      __builtin_trap();
    freeimage(&straight);
    imgdes back;
    if (!InfoAndLoad(out.c_str(), tiffinfo, loadtif, &back) || back.bpp != 24 || !back.alpha) __builtin_trap();
    for (int y = 0; y < image.length; ++y)
      for (int x = 0; x < image.width; ++x) {
        if (AlphaAt(image, x, y) != AlphaAt(back, x, y)) __builtin_trap();
        if (AlphaAt(image, x, y) < 255) continue;
        const uint8_t* p = back.Row(y) + 3 * x;
        const Rgb c = image.bpp == 24 ? Rgb{image.Row(y)[3 * x], image.Row(y)[3 * x + 1], image.Row(y)[3 * x + 2]}
                                      : image.palette[image.Row(y)[x]];
        if (c.r != p[0] || c.g != p[1] || c.b != p[2]) __builtin_trap();
      }
    freeimage(&back);
    std::remove(out.c_str());
    freeimage(&image);
    return 0;
  }
  if (savetif(out.c_str(), &image, 0) != kOk) __builtin_trap();
  imgdes back;
  if (!InfoAndLoad(out.c_str(), tiffinfo, loadtif, &back)) __builtin_trap();
  if (!SamePixels(image, back)) __builtin_trap();
  if (image.bpp != 24 && !SameColours(image, back, image.bpp == 1 ? 2 : image.colors))
    __builtin_trap();
  freeimage(&back);
  std::remove(out.c_str());
  freeimage(&image);
  return 0;
}
