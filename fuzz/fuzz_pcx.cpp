// The PCX reader on any bytes, with the checks of fuzz_own_codec.h.
#include "fuzz_own_codec.h"

using namespace velk::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OwnCodec codec{PcxInfoFromBytes, LoadPcxFromBytes, EncodePcx, [](int bpp) { return bpp; },
                              [](int bpp) { return bpp == 8 || bpp == 1; }};
  return FuzzOwnCodec(codec, data, size);
}
