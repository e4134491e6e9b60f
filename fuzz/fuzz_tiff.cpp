// The TIFF reader on any bytes: information and loading must never crash, hang or touch memory
// outside their buffers. A picture that loads is saved and must read back to the same pixels and
// colours.
#include "fuzz_gif_jpeg_tiff.h"

using namespace velk::kit;
using namespace velk::kit::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* file = InputFile(data, size);
  imgdes image;
  if (!InfoAndLoad(file, tiffinfo, loadtif, &image)) return 0;
  std::string out = OutputFile("again.tif");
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
