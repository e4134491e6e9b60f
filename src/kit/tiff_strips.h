// Whether a TIFF's strips or tiles all lie inside a file of the given size: those that lie wholly
// or partly beyond its end (a file cut short) are found from the directory alone. The loader and
// the preview's reader share it.
#pragma once

#include <tiffio.h>

#include <cstdint>

namespace velk::kit {

inline bool StripsInside(TIFF* tif, uint64_t size) {
  const uint32_t count = TIFFNumberOfStrips(tif);
  for (uint32_t i = 0; i < count; ++i) {
    int err = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
    if (err) return false;
    uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &err);
    if (err) return false;
    if (bytes == 0) continue;  // an empty strip: libtiff reports it when it is read
    if (offset >= size || bytes > size - offset) return false;
  }
  return true;
}

}  // namespace velk::kit
