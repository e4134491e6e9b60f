// The PNG reader on any bytes, with the checks of fuzz_png_webp.h.
#include "fuzz_png_webp.h"
#include "kit/png_codec.h"

using namespace velk::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LibraryCodec codec{PngInfoFromBytes, LoadPngFromBytes,
                                  [](const imgdes& image, std::vector<uint8_t>* out) { return EncodePng(image, out, 1); }};
  return FuzzLibraryCodec(codec, data, size);
}
