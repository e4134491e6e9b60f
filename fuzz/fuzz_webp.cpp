// The WebP reader on any bytes, with the checks of fuzz_png_webp.h (written again lossless).
#include "fuzz_png_webp.h"
#include "kit/webp_codec.h"

using namespace velk::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LibraryCodec codec{WebpInfoFromBytes, LoadWebpFromBytes,
                                  [](const imgdes& image, std::vector<uint8_t>* out) { return EncodeWebp(image, out, 100); }};
  return FuzzLibraryCodec(codec, data, size);
}
