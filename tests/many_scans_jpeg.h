// A hostile progressive JPEG for the tests: a flat grey picture whose first AC scan (a few end-of-
// band runs that cover every block, about 30 bytes) is repeated thousands of times. Each repeat
// costs the decoder a pass over all the picture's blocks; no encoder writes such a file.
#pragma once

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velktest {

// The offset of the next marker (0xFF followed by neither 0x00, a fill byte nor a restart marker)
// at or after `from`, or the size.
inline size_t NextMarker(const std::string& j, size_t from) {
  for (size_t i = from; i + 1 < j.size(); ++i)
    if (static_cast<uint8_t>(j[i]) == 0xFF) {
      const uint8_t m = static_cast<uint8_t>(j[i + 1]);
      if (m != 0x00 && m != 0xFF && !(m >= 0xD0 && m <= 0xD7)) return i;
    }
  return j.size();
}

inline std::string ManyScansJpeg(int width, int height, int repeats) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);  // for grey: the DC scan, then AC 1-5, ...
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width), 128);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string j(reinterpret_cast<const char*>(out), size);
  std::free(out);
  jpeg_destroy_compress(&c);

  // The second scan with its tables: from the marker after the first scan's data to the marker
  // after its own.
  auto sos = [&](size_t from) {
    size_t at = from;
    while ((at = NextMarker(j, at)) < j.size() && static_cast<uint8_t>(j[at + 1]) != 0xDA) at += 2;
    return at;
  };
  const size_t firstScan = sos(0);
  const size_t start = NextMarker(j, firstScan + 2);
  const size_t secondScan = sos(start);
  const size_t end = NextMarker(j, secondScan + 2);
  const std::string scan = j.substr(start, end - start);
  std::string hostile = j.substr(0, end);
  hostile.reserve(j.size() + scan.size() * static_cast<size_t>(repeats));
  for (int k = 0; k < repeats; ++k) hostile += scan;
  return hostile + j.substr(end);
}

}  // namespace velktest
