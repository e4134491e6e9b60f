// JPEG through libjpeg-turbo: information, loading and saving.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/codecs.h"
#include "kit/jpeg_errors.h"
#include "kit/jpeg_markers.h"
#include "kit/kitfile.h"
#include "kit/orientation.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

using namespace jpeg_errors;

// The whole file, read at once: -4 when it cannot be opened, -14 when it is too large.
int ReadWholeFile(const char* name, std::unique_ptr<uint8_t[]>* data, size_t* size) {
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    CloseFile(fd);
    return kOpenError;
  }
  // The size is tested before anything is reserved, so an oversized file costs no memory.
  if (static_cast<uint64_t>(st.st_size) > kMaxWorkBytes) {
    CloseFile(fd);
    return kNoMemory;
  }
  size_t n = static_cast<size_t>(st.st_size);
  // An empty file still gets one byte, so the pointer is never null on success; nothrow turns a
  // failed reservation into a null to test instead of an exception.
  data->reset(new (std::nothrow) uint8_t[n ? n : 1]);
  if (!*data) {
    CloseFile(fd);
    return kNoMemory;
  }
  long got = ReadBytes(fd, data->get(), n);
  CloseFile(fd);
  if (got < 0) return kOpenError;
  *size = static_cast<size_t>(got);
  return kOk;
}

// CMYK as Adobe writes it (inverted, so 255 means no ink) or as plain CMYK, to RGB.
void CmykToRgb(const uint8_t* in, uint8_t* out, int width, bool inverted) {
  // Both kinds are brought to the inverted form, where 255 means no ink; each colour is then
  // scaled by the black channel, with 127 added to round to nearest. Plain c = 0, k = 55 becomes
  // 255 and 200, and (255 * 200 + 127) / 255 gives red 200.
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[0] = static_cast<uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<uint8_t>((y * k + 127) / 255);
  }
}

// True when every palette entry that a pixel of the 8-bit image uses is a grey.
bool GreyImage(const imgdes* image) {
  // Only entries that some pixel uses are judged, so a coloured entry that no pixel refers to does
  // not force a colour file.
  bool used[256] = {};
  for (int y = 0; y < image->length; ++y) {
    const uint8_t* row = image->Row(y);
    for (int x = 0; x < image->width; ++x) used[row[x]] = true;
  }
  for (int i = 0; i < 256; ++i)
    if (used[i] && (image->palette[i].r != image->palette[i].g ||
                    image->palette[i].r != image->palette[i].b))
      return false;
  return true;
}

}  // namespace

int jpeginfo(const char* name, FileInfo* info) {
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  // Once fdopen succeeds the stream owns the descriptor, so later exits call only fclose; when it
  // fails the descriptor still has to be closed by hand.
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    CloseFile(fd);
    return kNoMemory;
  }
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  RouteErrors(&errors, &cinfo);
  // A libjpeg error jumps back here, so the jump point must be set before the first library call
  // that can fail.
  if (setjmp(errors.jump)) {
    int code = Failed(&cinfo, kBadJpeg);
    std::fclose(file);
    return code;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxWorkBytes);
  jpeg_stdio_src(&cinfo, file);
  // This must come before the header is read, since libjpeg drops application markers that it was
  // not asked to save, and the orientation would be lost.
  KeepExifMarkers(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  // The size as the picture is seen: a picture stored sideways has its width and length swapped.
  const bool swap = SwapsAxes(ExifOrientationOf(&cinfo));
  info->width = static_cast<int>(swap ? cinfo.image_height : cinfo.image_width);
  info->length = static_cast<int>(swap ? cinfo.image_width : cinfo.image_height);
  // One component is reported as 8 bits and everything else, CMYK included, as 24: the same depths
  // that DecodeStored insists on.
  info->bpp = cinfo.num_components == 1 ? 8 : 24;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return kOk;
}

namespace {

// The picture as stored (before its orientation is applied): size, components and orientation.
struct JpegHeader {
  int width = 0, length = 0;
  bool grey = false;
  // 1 means upright as stored, which lets loadjpg decode straight into the caller's image.
  int orientation = 1;
};

int ReadHeader(const uint8_t* data, size_t size, JpegHeader* header) {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  RouteErrors(&errors, &cinfo);
  if (setjmp(errors.jump)) return Failed(&cinfo, kBadJpeg);
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxWorkBytes);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  KeepExifMarkers(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  header->width = static_cast<int>(cinfo.image_width);
  header->length = static_cast<int>(cinfo.image_height);
  header->grey = cinfo.num_components == 1;
  header->orientation = ExifOrientationOf(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return kOk;
}

// Decodes the pixels as stored into `image`, which has the stored size and depth.
int DecodeStored(const uint8_t* data, size_t size, imgdes* image) {
  // The vectors are declared ahead of setjmp so that an error's jump stays within their lifetime
  // and the return after it still frees them.
  std::vector<JSAMPROW> rows;
  std::vector<uint8_t> cmyk;
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  RouteErrors(&errors, &cinfo);
  // Unlike the header readers, the decode also takes notice of the library's messages and accepts
  // a file that ends early; the outcome is read from cutShort at the end.
  errors.pub.emit_message = StopOnLostPixels;
  errors.readCutShort = true;
  Progress progress;
  if (setjmp(errors.jump)) return Failed(&cinfo, kBadJpeg);
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxWorkBytes);
  WatchProgress(&progress, &cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  bool grey = cinfo.num_components == 1;
  bool cmykFile = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg is not told how large the caller's rows are, so a picture of another size or depth
  // must be refused before any row is written.
  if (static_cast<int>(cinfo.image_width) != image->width ||
      static_cast<int>(cinfo.image_height) != image->length || image->bpp != (grey ? 8 : 24)) {
    jpeg_destroy_decompress(&cinfo);
    return image->bpp != (grey ? 8 : 24) ? kBadDepth : kBadSize;
  }
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-component files are taken as CMYK
  // and converted here row by row.
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : (cmykFile ? JCS_CMYK : JCS_RGB);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  if (cmykFile) {
    cmyk.resize(static_cast<size_t>(image->width) * 4);
    JSAMPROW row = cmyk.data();
    while (cinfo.output_scanline < cinfo.output_height) {
      int y = static_cast<int>(cinfo.output_scanline);
      jpeg_read_scanlines(&cinfo, &row, 1);
      // The Adobe marker decides whether the ink values are read as inverted.
      CmykToRgb(cmyk.data(), image->Row(y), image->width, cinfo.saw_Adobe_marker);
    }
  } else {
    rows.resize(static_cast<size_t>(image->length));
    // The row pointers lead into the image itself, so pixels are decoded in place without a copy.
    for (int y = 0; y < image->length; ++y) rows[static_cast<size_t>(y)] = image->Row(y);
    // One call may deliver fewer rows than asked for, so each round continues from
    // output_scanline.
    while (cinfo.output_scanline < cinfo.output_height)
      jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                          cinfo.output_height - cinfo.output_scanline);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (grey) {
    // Grey samples are stored as palette indices, so the palette must map each index to the same
    // level, whatever it held before.
    for (int i = 0; i < 256; ++i)
      image->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(i)};
    image->colors = 256;
  } else {
    image->colors = 0;
  }
  return errors.cutShort ? kCutShort : kOk;
}

}  // namespace

// The image must already be reserved with the upright size and the depth that jpeginfo reports.
// The file is read once into memory and parsed twice: first for size and orientation, then for the
// pixels.
int loadjpg(const char* name, imgdes* image) {
  if (!image || !image->ibuff) return kBadSize;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  int result = ReadWholeFile(name, &data, &size);
  if (result != kOk) return result;
  JpegHeader header;
  result = ReadHeader(data.get(), size, &header);
  if (result != kOk) return result;
  if (header.orientation == 1) return DecodeStored(data.get(), size, image);
  // A picture stored sideways or mirrored is decoded as stored, then turned upright.
  const bool swap = SwapsAxes(header.orientation);
  // A picture stored 4000 by 3000 with a sideways orientation needs an image 3000 wide and 4000
  // long.
  if (image->width != (swap ? header.length : header.width) || image->length != (swap ? header.width : header.length))
    return kBadSize;
  imgdes stored;
  result = cmallocimage(&stored, header.width, header.length, image->bpp);
  // When the heap has no room for the second copy of the picture, a disk image takes its place.
  if (result != kOk) result = fmallocimage(&stored, header.width, header.length, image->bpp);
  if (result != kOk) return kNoMemory;
  result = DecodeStored(data.get(), size, &stored);
  // A picture cut short is turned as well, so the part read comes out upright; kCutShort is still
  // returned unless the turning itself fails.
  if (result == kOk || result == kCutShort) {
    int turned = OrientImage(stored, header.orientation, image);
    if (turned != kOk) result = turned;
  }
  freeimage(&stored);
  return result;
}

int savejpg(const char* name, imgdes* image, int quality) {
  if (!image || !image->ibuff) return kBadSize;
  if (image->bpp != 8 && image->bpp != 24) return kBadDepth;
  if (image->width <= 0 || image->length <= 0 || image->width > JPEG_MAX_DIMENSION ||
      image->length > JPEG_MAX_DIMENSION)
    return kBadSize;
  quality = std::clamp(quality, 1, 100);
  // An 8-bit image whose colours are all grey is written with one component; other 8-bit images
  // are expanded to colour through their palette.
  const volatile bool grey = image->bpp == 8 && GreyImage(image);  // kept across the jump
  uint8_t greyLevel[256];
  // Red alone gives the level, because this table is used only when every entry in use has equal
  // red, green and blue.
  for (int i = 0; i < 256; ++i) greyLevel[i] = image->palette[i].r;
  // Three bytes a pixel serve the palette expansion and are more than enough for grey; 24-bit rows
  // are passed on directly and need no buffer.
  std::vector<uint8_t> line(image->bpp == 8 ? static_cast<size_t>(image->width) * 3 : 0);

  SafeFileWriter target;
  if (target.Open(name) != kOk) return kCreateError;
  FILE* file = fdopen(target.Descriptor(), "wb");
  if (!file) return kNoMemory;
  // Released only after fdopen has succeeded; until then the descriptor stays with the writer.
  target.Release();  // the stream owns the descriptor now

  jpeg_compress_struct cinfo;
  ErrorManager errors;
  RouteErrors(&errors, &cinfo);
  if (setjmp(errors.jump)) {
    int code = Failed(&cinfo, kCreateError);
    std::fclose(file);
    return code;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(image->width);
  cinfo.image_height = static_cast<JDIMENSION>(image->length);
  // The component count and colour space must be set before jpeg_set_defaults, which chooses the
  // file's colour space from them.
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    const uint8_t* row = image->Row(y);
    JSAMPROW out;
    if (image->bpp == 24) {
      // The cast only satisfies libjpeg's non-const parameter; the compressor reads the row and
      // does not change it.
      out = const_cast<JSAMPROW>(row);
    } else if (grey) {
      for (int x = 0; x < image->width; ++x) line[static_cast<size_t>(x)] = greyLevel[row[x]];
      out = line.data();
    } else {
      uint8_t* p = line.data();
      for (int x = 0; x < image->width; ++x, p += 3) {
        const Rgb& c = image->palette[row[x]];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
      out = line.data();
    }
    jpeg_write_scanlines(&cinfo, &out, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  // fclose stands first so that the stream is closed even after a failed flush, and its own
  // failure counts too, before the target is committed.
  written = std::fclose(file) == 0 && written;
  if (!written || target.Commit() != kOk) return kCreateError;
  return kOk;
}

}  // namespace velk::kit
