// The EXIF orientation reader on any bytes: it must never read outside the block, loop or give
// anything but 1 to 8; the orientation it gives turns a small picture into one of the right size.
#include <cstdint>

#include "kit/orientation.h"

using namespace velk::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int o = ExifOrientation(Bytes(data, size));
  if (o < 1 || o > 8) __builtin_trap();
  imgdes stored, upright;
  if (cmallocimage(&stored, 5, 3, 24) != kOk) return 0;
  if (cmallocimage(&upright, SwapsAxes(o) ? 3 : 5, SwapsAxes(o) ? 5 : 3, 24) == kOk) {
    if (OrientImage(stored, o, &upright) != kOk) __builtin_trap();
    freeimage(&upright);
  }
  freeimage(&stored);
  return 0;
}
