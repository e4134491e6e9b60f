// The Pcx reader on any bytes: the information step and the loader must never crash, hang or touch
// memory outside their buffers. A picture that loads is written again by the kit's writer (where it
// takes that depth) and must read back to the same pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/memory_codecs.h"

using namespace velk::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes file(data, size);
  FileInfo info;
  Bytes head = file.first(size < kInfoHeadBytes ? size : kInfoHeadBytes);
  if (PcxInfoFromBytes(head, size, &info) != kOk) {
    imgdes probe;
    if (cmallocimage(&probe, 4, 4, 8) == kOk) {
      if (LoadPcxFromBytes(file, &probe) == kOk) __builtin_trap();  // the loader must refuse it too
      freeimage(&probe);
    }
    return 0;
  }
  int depth = info.bpp;
  // Keep each run small: pictures of more than 16 MB are not loaded.
  if (depth == 0 || info.width <= 0 || info.length <= 0 ||
      static_cast<uint64_t>(info.width) * info.length * depth > (16ull << 23))
    return 0;
  imgdes image;
  if (cmallocimage(&image, info.width, info.length, depth) != kOk) return 0;
  if (LoadPcxFromBytes(file, &image) == kOk && (image.bpp == 8 || image.bpp == 1)) {
    std::vector<uint8_t> again;
    if (EncodePcx(image, &again) != kOk) __builtin_trap();
    imgdes back;
    if (cmallocimage(&back, image.width, image.length, image.bpp) != kOk) __builtin_trap();
    if (LoadPcxFromBytes(again, &back) != kOk) __builtin_trap();
    if (std::memcmp(back.ibuff, image.ibuff, image.bytesPerRow * static_cast<size_t>(image.length)) != 0)
      __builtin_trap();
    freeimage(&back);
  }
  freeimage(&image);
  return 0;
}
