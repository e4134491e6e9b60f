// The JPEG reader on any bytes: information and loading must never crash, hang or touch memory
// outside their buffers, and a loaded picture has the depth the information step reported.
#include "fuzz_gif_jpeg_tiff.h"

using namespace velk::kit;
using namespace velk::kit::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* file = InputFile(data, size);
  imgdes image;
  if (!InfoAndLoad(file, jpeginfo, loadjpg, &image)) return 0;
  if (image.bpp != 8 && image.bpp != 24) __builtin_trap();
  // Small pictures go through the writer and back.
  if (uint64_t(image.width) * uint64_t(image.length) <= 4096) {
    std::string out = OutputFile("again.jpg");
    if (savejpg(out.c_str(), &image, 90) != kOk) __builtin_trap();
    imgdes back;
    if (!InfoAndLoad(out.c_str(), jpeginfo, loadjpg, &back)) __builtin_trap();
    if (back.width != image.width || back.length != image.length || back.bpp != image.bpp)
      __builtin_trap();
    freeimage(&back);
    std::remove(out.c_str());
  }
  freeimage(&image);
  return 0;
}
