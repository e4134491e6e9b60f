// The EXIF orientation of a JPEG file as libjpeg reads its header: the loader, the information
// step and the preview's scaled decoder ask the library to keep the APP1 markers, then read the
// orientation from the first EXIF block among them.
#pragma once

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "kit/orientation.h"

namespace velk::kit {

// Called before jpeg_read_header.
inline void KeepExifMarkers(j_decompress_ptr cinfo) { jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF); }

// After jpeg_read_header: 1 to 8.
inline int ExifOrientationOf(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && m->data[0] == 'E' && m->data[1] == 'x')
      return ExifOrientation(Bytes(m->data, m->data_length));
  return 1;
}

}  // namespace velk::kit
