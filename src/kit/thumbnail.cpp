/*
 * Makes a small red, green, blue preview from the bytes of a picture file. MakeThumbnail chooses a
 * codec from the given format and the file's first bytes, and calls that codec's thumbnail
 * function. The JPEG, GIF and TIFF decoders are here, while DecodedThumbnail works through a
 * codec's in-memory readers. Whichever decoder runs fills in out->info and hands its rows to
 * Sample, which fits the size to the box and averages the pixels. The cancel flag is polled along
 * the way, and a file that ends early can still give a picture, with out->cutShort set.
 */
#include "kit/thumbnail.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "kit/alpha.h"
#include "kit/depth.h"
#include "kit/jpeg_errors.h"
#include "kit/jpeg_markers.h"
#include "kit/memory_codecs.h"
#include "kit/orientation.h"
#include "kit/tiff_strips.h"

namespace velk::kit {
namespace {

// A null flag means that the caller cannot cancel. Relaxed order is enough because only the flag
// itself is looked at, not other data published with it.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Too many pixels to hold, at `bytesPerPixel`, for a preview.
bool TooLarge(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
  // The product is taken in 64 bits, as it can pass the range of an int: 65535 x 65535 x 3 is
  // about 12.9 billion.
  return width * height * bytesPerPixel > kMaxThumbnailSourceBytes;
}

// Samples a picture down (or up) to the thumbnail: each thumbnail pixel is the mean of up to 4 x 4
// points spread over the part of the picture it stands for. Rows are asked for in order, so a
// reader may hand them over one at a time.
class Sampler {
 public:
  using RowSource = std::function<const uint8_t*(int y)>;  // width x 3 bytes of red, green, blue

  Sampler(int sourceWidth, int sourceHeight, int width, int height)
      : sw_(sourceWidth), sh_(sourceHeight), w_(width), h_(height) {
    // The columns to sample are the same for every row, so they are worked out once here.
    for (int x = 0; x < w_; ++x) {
      Span(x, sw_, w_, &xs_[static_cast<size_t>(x)]);
    }
  }

  // Gives false for two reasons, a set cancel flag or a null row. Sample tells them apart by
  // looking at the flag again.
  bool Run(const RowSource& row, const std::atomic<bool>* cancel, std::vector<uint8_t>* out) {
    out->assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 3, 0);
    std::vector<uint32_t> sum(static_cast<size_t>(w_) * 3);
    for (int y = 0; y < h_; ++y) {
      if (Cancelled(cancel)) return false;
      Samples rows;
      Span(y, sh_, h_, &rows);
      std::fill(sum.begin(), sum.end(), 0);
      for (int k = 0; k < rows.count; ++k) {
        // The pointer is finished with before the next row is asked for, so a source may fill the
        // same buffer again for each call.
        const uint8_t* src = row(rows.at[k]);
        if (!src) return false;
        for (int x = 0; x < w_; ++x) {
          const Samples& s = xs_[static_cast<size_t>(x)];
          uint32_t* acc = &sum[static_cast<size_t>(x) * 3];
          for (int j = 0; j < s.count; ++j) {
            const uint8_t* p = src + static_cast<size_t>(s.at[j]) * 3;
            acc[0] += p[0], acc[1] += p[1], acc[2] += p[2];
          }
        }
      }
      uint8_t* dst = out->data() + static_cast<size_t>(y) * static_cast<size_t>(w_) * 3;
      for (int x = 0; x < w_; ++x) {
        uint32_t n = static_cast<uint32_t>(rows.count * xs_[static_cast<size_t>(x)].count);
        // The divisor is the number of points really taken, at most 16, and adding half of it
        // rounds to the nearest value.
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = static_cast<uint8_t>((sum[static_cast<size_t>(x) * 3 + c] + n / 2) / n);
      }
    }
    return true;
  }

 private:
  struct Samples {
    int at[4] = {};
    int count = 1;
  };
  // The source positions that thumbnail position `i` of `n` samples, of `size` in all.
  static void Span(int i, int size, int n, Samples* s) {
    int64_t a = int64_t{i} * size / n;
    int64_t b = std::max(a + 1, int64_t{i + 1} * size / n);
    // A span of up to 4 positions is sampled in full. A longer one gives 4 points at the middles
    // of its quarters: 10 positions from 20 give 21, 23, 26 and 28. When enlarging, b is at least
    // a + 1, so the count never falls to 0 and the division in Run stays defined.
    s->count = static_cast<int>(std::min<int64_t>(4, b - a));
    for (int k = 0; k < s->count; ++k)
      s->at[k] = static_cast<int>(a + (2 * k + 1) * (b - a) / (2 * s->count));
  }

  int sw_, sh_, w_, h_;
  // Must stay declared after w_: members are initialised in order of declaration, and this size is
  // taken from w_.
  std::vector<Samples> xs_ = std::vector<Samples>(static_cast<size_t>(w_));
};

// Sets the thumbnail's size as well as its pixels. A row source that gives null without a cancel
// comes back as kNoMemory, so a decoder with a better reason has to put its own code in place, as
// TiffThumbnail does.
int Sample(int sourceWidth, int sourceHeight, int maxWidth, int maxHeight, const Sampler::RowSource& row,
           const std::atomic<bool>* cancel, Thumbnail* out) {
  FitInto(sourceWidth, sourceHeight, maxWidth, maxHeight, &out->width, &out->height);
  Sampler sampler(sourceWidth, sourceHeight, out->width, out->height);
  if (!sampler.Run(row, cancel, &out->rgb)) return Cancelled(cancel) ? kThumbnailCancelled : kNoMemory;
  return kOk;
}

// An image held by the kit's layout (1, 8 or 24 bits) as rows of red, green, blue.
int SampleImage(const imgdes& image, int maxWidth, int maxHeight, const std::atomic<bool>* cancel, Thumbnail* out) {
  const int square = std::max(1, std::max(image.width, image.length) / 16);
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
  int held = -1;
  const bool checks = image.alpha || (image.bpp == 8 && image.transparent >= 0);
  auto row = [&](int y) -> const uint8_t* {
    if (y == held) return rgb.data();
    held = y;
    const uint8_t* src = image.Row(y);
    // Transparent pixels are shown over a check pattern of about 16 squares across.
    if (checks) {
      RowOverChecks(image, y, square, rgb.data());
      return rgb.data();
    }
    if (image.bpp == 24) return src;
    for (int x = 0; x < image.width; ++x) {
      // The leftmost pixel of a 1-bit row is the top bit of its byte: x = 10 reads byte 1, bit 5.
      int index = image.bpp == 8 ? src[x] : (src[x >> 3] >> (7 - (x & 7))) & 1;
      const Rgb& c = image.palette[index];
      rgb[3 * static_cast<size_t>(x)] = c.r;
      rgb[3 * static_cast<size_t>(x) + 1] = c.g;
      rgb[3 * static_cast<size_t>(x) + 2] = c.b;
    }
    return rgb.data();
  };
  return Sample(image.width, image.length, maxWidth, maxHeight, row, cancel, out);
}

}  // namespace

// The row's in-memory readers into an image of the depth they load in.
int DecodedThumbnail(Bytes file, const Codec& codec, int maxWidth, int maxHeight,
                     const std::atomic<bool>* cancel, Thumbnail* out) {
  if (!codec.memoryInfo || !codec.memoryLoad) return kUnknownType;
  FileInfo& info = out->info;
  // The info reader sees only the start of the file but is told its full size, which a reader such
  // as TgaInfoFromBytes needs to check that the claimed pixels can be there.
  Bytes head = file.first(std::min(file.size(), kInfoHeadBytes));
  int rc = codec.memoryInfo(head, file.size(), &info);
  if (rc != kOk) return rc;
  // The depth the loader will write, which can differ from the file's own: without a holdingDepth
  // function, a 4-bit picture is held in 8 bits. A holdingDepth of 0 ends in kBadDepth below.
  int depth = codec.holdingDepth ? codec.holdingDepth(info.bpp)
              : info.bpp == 1    ? 1
              : info.bpp <= 8    ? 8
                                 : 24;
  if (depth == 0 || info.width <= 0 || info.length <= 0) return kBadDepth;
  size_t rowBytes = RowBytes(info.width, depth);
  // rowBytes already counts bytes, hence the 1 for the size of a pixel.
  if (TooLarge(rowBytes, static_cast<uint64_t>(info.length), 1)) return kNoMemory;
  // With nothrow, a failed allocation comes back as null and becomes an error code instead of an
  // exception.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[rowBytes * static_cast<size_t>(info.length)]);
  if (!pixels) return kNoMemory;
  // The image only borrows the pixel buffer. The buffer is declared first and so outlives both the
  // image and the guard that frees its alpha plane.
  imgdes image;
  image.ibuff = pixels.get();
  image.width = info.width;
  image.length = info.length;
  image.bpp = depth;
  image.bytesPerRow = rowBytes;
  rc = codec.memoryLoad(file, &image);
  // The loader may have given the picture an alpha plane from the store.
  std::unique_ptr<imgdes, void (*)(imgdes*)> plane(&image, FreeAlpha);
  // kCutShort is let through because the rows that were read can still be shown. The guard above
  // frees the alpha plane on this return too.
  if (rc != kOk && rc != kCutShort) return rc;
  out->cutShort = rc == kCutShort;
  if (Cancelled(cancel)) return kThumbnailCancelled;
  return SampleImage(image, maxWidth, maxHeight, cancel, out);
}

namespace {

// JPEG ---------------------------------------------------------------------------------------

// The scaled picture is read whole (it is small: at most an eighth of the picture each way when
// the picture is large), between setjmp and the end, with no C++ object made in between.
// The picture comes as stored; *orientation says how to turn it upright (info has the upright size).
int JpegScaled(Bytes file, int maxWidth, int maxHeight, const std::atomic<bool>* cancel, FileInfo* info,
               std::vector<uint8_t>* rgb, std::vector<uint8_t>* cmykRow, int* width, int* height, int* orientation) {
  // Errors leave libjpeg by a long jump, which runs no destructors. That is why the vectors belong
  // to JpegThumbnail and are only passed in.
  jpeg_decompress_struct cinfo;
  jpeg_errors::ErrorManager errors;
  jpeg_errors::RouteErrors(&errors, &cinfo);
  errors.pub.emit_message = jpeg_errors::StopOnLostPixels;
  errors.readCutShort = true;
  jpeg_errors::Progress progress;  // the loader's cap on scans, and the caller's cancel at any row
  // Volatile because it is changed after setjmp and read after the jump back, when an ordinary
  // local changed in between would have an indeterminate value.
  volatile int result = kOk;
  // Failures after this point come back here. A cancel seen by the progress watcher comes first,
  // then a reason stored in result before ErrorExit, and last the code for libjpeg's own error.
  if (setjmp(errors.jump)) {
    int code = jpeg_errors::Failed(&cinfo, kBadJpeg);
    return progress.cancelled ? kThumbnailCancelled : result != kOk ? result : code;
  }
  jpeg_create_decompress(&cinfo);
  // A progressive file makes libjpeg keep the coefficients of the whole picture, and this is the
  // limit by which it plans such buffers.
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxThumbnailSourceBytes);
  jpeg_errors::WatchProgress(&progress, &cinfo, cancel);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  // Has to come before jpeg_read_header: libjpeg drops application markers that it was not asked
  // to keep, and the orientation is read from them.
  KeepExifMarkers(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  *orientation = ExifOrientationOf(&cinfo);
  // A quarter turn exchanges the sides, so a picture stored as 4000 x 3000 is reported as 3000 x
  // 4000.
  const bool swap = SwapsAxes(*orientation);
  info->width = static_cast<int>(swap ? cinfo.image_height : cinfo.image_width);
  info->length = static_cast<int>(swap ? cinfo.image_width : cinfo.image_height);
  info->bpp = cinfo.num_components == 1 ? 8 : 24;
  // The box as the stored picture sees it.
  int fitW, fitH;
  FitInto(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), swap ? maxHeight : maxWidth,
          swap ? maxWidth : maxHeight, &fitW, &fitH);
  // The strongest scaling that still gives at least the thumbnail's size.
  unsigned denom = 1;
  // The sizes are rounded up as libjpeg does. For a fitted size of 160 x 120, a picture of 800 x
  // 600 gives 100 x 75 at an eighth, which is too small, and 200 x 150 at a quarter, which is
  // taken. If none is large enough, the picture is decoded at full size.
  for (unsigned d : {8u, 4u, 2u}) {
    if ((cinfo.image_width + d - 1) / d >= static_cast<unsigned>(fitW) &&
        (cinfo.image_height + d - 1) / d >= static_cast<unsigned>(fitH)) {
      denom = d;
      break;
    }
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  // libjpeg turns YCCK into CMYK but neither of them into RGB, so these files are read as CMYK and
  // converted row by row below.
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  // Works out the output size from the scale set above, so that the limit can be checked before
  // decoding starts and the buffer is allocated.
  jpeg_calc_output_dimensions(&cinfo);
  if (TooLarge(cinfo.output_width, cinfo.output_height, 3)) {
    // The reason is stored before the jump, since the setjmp branch is what returns it.
    result = kNoMemory;
    jpeg_errors::ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  size_t rowBytes = static_cast<size_t>(*width) * 3;
  rgb->resize(rowBytes * static_cast<size_t>(*height));
  if (cmyk) cmykRow->resize(static_cast<size_t>(*width) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    if (Cancelled(cancel)) {
      result = kThumbnailCancelled;
      jpeg_errors::ErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
    uint8_t* target = rgb->data() + rowBytes * cinfo.output_scanline;
    JSAMPROW row = cmyk ? cmykRow->data() : target;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) {
      const uint8_t* in = cmykRow->data();
      for (int x = 0; x < *width; ++x, in += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        // Adobe files store inks inverted, with 255 for no ink, and the product below expects that
        // form, so other files are flipped first. With c = 255 and k = 128, red is (255 * 128 +
        // 127) / 255 = 128.
        if (!cinfo.saw_Adobe_marker) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        target[3 * x] = static_cast<uint8_t>((c * k + 127) / 255);
        target[3 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        target[3 * x + 2] = static_cast<uint8_t>((y * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return errors.cutShort ? kCutShort : kOk;
}

// Holds the buffers that JpegScaled fills. The reduced picture is turned upright before it is
// sampled, so the caller's box is used as given, unlike in TiffThumbnail.
int JpegThumbnail(Bytes file, int maxWidth, int maxHeight, const std::atomic<bool>* cancel, Thumbnail* out) {
  std::vector<uint8_t> rgb, cmykRow;
  int width = 0, height = 0, orientation = 1;
  int rc = JpegScaled(file, maxWidth, maxHeight, cancel, &out->info, &rgb, &cmykRow, &width, &height, &orientation);
  if (rc != kOk && rc != kCutShort) return rc;
  out->cutShort = rc == kCutShort;
  OrientRgb(&rgb, &width, &height, orientation);
  auto row = [&](int y) -> const uint8_t* { return rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; };
  return Sample(width, height, maxWidth, maxHeight, row, cancel, out);
}

// GIF ----------------------------------------------------------------------------------------

struct MemoryReader {
  // The bytes stay the caller's; the reader only looks at them. The offset beside them never
  // passes their size, which the subtraction in GifRead relies on.
  Bytes bytes;
  size_t at = 0;
};

// Near the end it gives fewer bytes than asked for, down to 0, which giflib reports as a failed
// read. GifThumbnail uses that error to recognise a file cut short.
int GifRead(GifFileType* gif, GifByteType* buffer, int length) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(std::max(length, 0)), r->bytes.size() - r->at);
  std::memcpy(buffer, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// Shows the first image of the file, at that image's own size and not that of the logical screen.
// Extensions are read up to its descriptor, because its transparent index stands in one of them.
int GifThumbnail(Bytes file, int maxWidth, int maxHeight, const std::atomic<bool>* cancel, Thumbnail* out) {
  MemoryReader reader{file};
  int error = 0;
  int transparent = -1;
  GifFileType* gif = DGifOpen(&reader, GifRead, &error);
  if (!gif) return kBadGif;
  // Closes the file on every return below.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) {
    int e;
    DGifCloseFile(g, &e);
  });
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) return kBadGif;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return kBadGif;
      // giflib puts the block's length in byte 0, so the flags are in byte 1 and the transparent
      // index in byte 4. A later control block replaces what an earlier one said.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      // The remaining sub-blocks have to be read to the end, or the next record type would be
      // taken from the middle of this extension.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return kBadGif;
    } else if (type == TERMINATE_RECORD_TYPE) {
      return kBadGif;  // no image at all
    }
  } while (type != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK) return kBadGif;
  int width = gif->Image.Width, height = gif->Image.Height;
  out->info = {width, height, 8};
  if (width <= 0 || height <= 0) return kBadGif;
  if (TooLarge(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 1)) return kNoMemory;
  // The image's own colour map goes before the global one. With neither, or past the map's end,
  // the palette keeps its initial entries.
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  Rgb palette[256];
  for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
    palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  // Rows a file cut short does not reach stay at index 0.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
  if (!pixels) return kNoMemory;
  // Interlaced rows come in four passes. For a height of 10 the order is 0, 8, then 4, then 2, 6,
  // then 1, 3, 5, 7, 9.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  auto rowAt = [&](int y) { return pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(width); };
  int passes = gif->Image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes && !out->cutShort; ++pass)
    for (int y = passes == 1 ? 0 : kStart[pass]; y < height; y += passes == 1 ? 1 : kStep[pass]) {
      if (Cancelled(cancel)) return kThumbnailCancelled;
      if (DGifGetLine(gif, rowAt(y), width) != GIF_OK) {
        // Only running out of data is forgiven; other errors refuse the file. Setting cutShort
        // also ends the loop over the passes.
        if (gif->Error != D_GIF_ERR_READ_FAILED) return kBadGif;
        out->cutShort = true;
        break;
      }
    }
  imgdes image;
  image.ibuff = pixels.get();
  image.width = width;
  image.length = height;
  image.bpp = 8;
  image.bytesPerRow = static_cast<size_t>(width);
  // With -1 for no transparent index, SampleImage leaves out the check pattern.
  image.transparent = transparent;
  std::copy(std::begin(palette), std::end(palette), image.palette);
  return SampleImage(image, maxWidth, maxHeight, cancel, out);
}

// TIFF ---------------------------------------------------------------------------------------

tmsize_t TiffRead(thandle_t h, void* buffer, tmsize_t size) {
  auto* r = static_cast<MemoryReader*>(h);
  size_t n = std::min(static_cast<size_t>(std::max<tmsize_t>(size, 0)), r->bytes.size() - std::min(r->at, r->bytes.size()));
  std::memcpy(buffer, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<tmsize_t>(n);
}
// The file is opened for reading only, so writes are refused.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(h);
  // The offset is unsigned, so a step back arrives wrapped and the sum wraps round again: from
  // 100, an offset of -20 gives 80. A target past the end stops at the end, which keeps the
  // reader's offset within the data.
  uint64_t base = whence == SEEK_CUR ? r->at : whence == SEEK_END ? r->bytes.size() : 0;
  uint64_t to = base + offset;
  if (to > r->bytes.size()) to = r->bytes.size();
  r->at = static_cast<size_t>(to);
  return to;
}
// Nothing to close: the bytes belong to the caller.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<MemoryReader*>(h)->bytes.size(); }
// 0 says that the file cannot be mapped, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// Returning 1 tells libtiff that the message has been dealt with, so it does not go on to the
// global handler.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }
void TiffSilent(const char*, const char*, va_list) {}

int TiffThumbnail(Bytes file, int maxWidth, int maxHeight, const std::atomic<bool>* cancel, Thumbnail* out) {
  // These handlers belong to the whole process. A static local is initialised once even when
  // several threads arrive together, so they are set a single time.
  static const bool silenced = [] {
    TIFFSetErrorHandler(TiffSilent);
    TIFFSetWarningHandler(TiffSilent);
    return true;
  }();
  (void)silenced;
  MemoryReader reader{file};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return kNoMemory;
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  // Limits any single allocation that libtiff makes, since its sizes come from the file's own
  // tags.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxThumbnailSourceBytes));
  TIFF* tif = TIFFClientOpenExt("preview", "rm", &reader, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                TiffMap, TiffUnmap, options);
  // The options are needed only while opening, so they are freed before the result is tested and
  // neither outcome leaks them.
  TIFFOpenOptionsFree(options);
  if (!tif) return kBadTiff;
  std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tif, [](TIFF* t) { TIFFClose(t); });
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1;
  // If either size tag is absent its variable stays 0, which is refused below. The tags read with
  // the Defaulted call take the standard's default instead.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  const int turn = ValidOrientation(orientation);
  const bool swap = SwapsAxes(turn);
  out->info = {static_cast<int>(swap ? height : width), static_cast<int>(swap ? width : height),
               bits == 1 && samples == 1 ? 1 : samples >= 3 ? 24 : 8};
  // The upper limit keeps both sides within an int for the casts further down.
  if (width == 0 || height == 0 || width > 1u << 30 || height > 1u << 30) return kBadTiff;
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return kBadTiff;
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return kBadTiff;
  // Rows as stored: the small picture is turned upright once it is made.
  img.req_orientation = static_cast<uint16_t>(turn);
  // Bands of rows: only one band of the picture is held at a time.
  const uint32_t band = std::max<uint32_t>(1, std::min<uint32_t>(height, static_cast<uint32_t>((1u << 22) / std::max<uint32_t>(width, 1))));
  // The band above holds at most 1 << 22 pixels, or one row if a row is longer: a width of 5000
  // gives 838 rows.
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  bool ok = true;
  // Recorded instead of returned, so that control still reaches TIFFRGBAImageEnd. The row source
  // then gives null at once.
  if (TooLarge(width, band, 4)) ok = false;
  else pixels.resize(static_cast<size_t>(width) * band);
  int64_t bandStart = -1;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  const bool alpha = TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) && extra > 0 &&
                     extraTypes && img.alpha != 0;
  const int square = static_cast<int>(std::max<uint32_t>(1, std::max(width, height) / 16));
  // A file cut short is shown as far as it goes: the rows past its end stay black.
  out->cutShort = !StripsInside(tif, file.size());
  if (out->cutShort) img.stoponerr = 1;  // not the last strip read again in place of a missing one
  auto row = [&](int y) -> const uint8_t* {
    if (!ok) return nullptr;
    uint32_t uy = static_cast<uint32_t>(y);
    // Only a row past the band's end loads a new one, so this depends on the Sampler asking in
    // rising order. Bands start at multiples of their height: with 838 rows, row 1000 loads rows
    // 838 to 1675.
    if (bandStart < 0 || uy >= bandStart + band) {
      bandStart = uy - uy % band;
      img.row_offset = static_cast<int>(bandStart);
      img.col_offset = 0;
      uint32_t rows = std::min<uint32_t>(band, height - static_cast<uint32_t>(bandStart));
      // The buffer still holds the band before, which would otherwise show in rows that the file
      // does not reach.
      if (out->cutShort) std::fill(pixels.begin(), pixels.end(), 0);
      if (!TIFFRGBAImageGet(&img, pixels.data(), width, rows) && !out->cutShort) {
        ok = false;
        return nullptr;
      }
    }
    const uint32_t* p = pixels.data() + static_cast<size_t>(uy - bandStart) * width;
    for (uint32_t x = 0; x < width; ++x) {
      rgb[3 * x] = static_cast<uint8_t>(TIFFGetR(p[x]));
      rgb[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(p[x]));
      rgb[3 * x + 2] = static_cast<uint8_t>(TIFFGetB(p[x]));
      // libtiff gives colours with alpha laid over black; the checks show through the rest.
      const unsigned behind = 255 - TIFFGetA(p[x]);
      // The colours are already multiplied by alpha, so only the check's share is added. With
      // alpha 64, behind is 191, and a check channel of 200 adds (200 * 191 + 127) / 255 = 150.
      // The cap at 255 takes up any excess from rounding.
      if (alpha && behind != 0) {
        const Rgb& k = CheckAt(static_cast<int>(x), y, square);
        rgb[3 * x] = static_cast<uint8_t>(std::min(255u, rgb[3 * x] + (k.r * behind + 127) / 255));
        rgb[3 * x + 1] = static_cast<uint8_t>(std::min(255u, rgb[3 * x + 1] + (k.g * behind + 127) / 255));
        rgb[3 * x + 2] = static_cast<uint8_t>(std::min(255u, rgb[3 * x + 2] + (k.b * behind + 127) / 255));
      }
    }
    return rgb.data();
  };
  // The rows are still as stored, so for a quarter turn the box is exchanged here and OrientRgb
  // exchanges the sides back afterwards.
  int rc = Sample(static_cast<int>(width), static_cast<int>(height), swap ? maxHeight : maxWidth,
                  swap ? maxWidth : maxHeight, row, cancel, out);
  // Must run while the file is still open, so it comes before the guard closes it on return.
  TIFFRGBAImageEnd(&img);
  if (rc == kOk) OrientRgb(&out->rgb, &out->width, &out->height, turn);
  // Sample can only report a null row as kNoMemory. When ok is false the row source itself gave
  // up, and the file is refused instead.
  if (rc == kNoMemory && !ok) return kBadTiff;
  return rc;
}

}  // namespace

// Keeps the proportions: the side that meets the box first takes its full length, and the other is
// rounded but is at least 1. A picture of 4000 x 3000 in a box of 160 x 160 gives a height of
// (3000 * 160 + 2000) / 4000 = 120. Smaller pictures are enlarged to the box, and sizes below 1
// count as 1.
void FitInto(int width, int height, int maxWidth, int maxHeight, int* fittedWidth, int* fittedHeight) {
  width = std::max(width, 1), height = std::max(height, 1);
  maxWidth = std::max(maxWidth, 1), maxHeight = std::max(maxHeight, 1);
  if (int64_t{width} * maxHeight >= int64_t{height} * maxWidth) {
    *fittedWidth = maxWidth;
    *fittedHeight = static_cast<int>(std::max<int64_t>(1, (int64_t{height} * maxWidth + width / 2) / width));
  } else {
    *fittedHeight = maxHeight;
    *fittedWidth = static_cast<int>(std::max<int64_t>(1, (int64_t{width} * maxHeight + height / 2) / height));
  }
  *fittedWidth = std::min(*fittedWidth, maxWidth);
  *fittedHeight = std::min(*fittedHeight, maxHeight);
}

// This and the two functions below have the parameters with which MakeThumbnail calls a codec's
// thumbnail function. They leave the codec unused because each has its own decoder.
int ThumbnailOfJpeg(Bytes file, const Codec&, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                    Thumbnail* out) {
  return JpegThumbnail(file, maxWidth, maxHeight, cancel, out);
}

int ThumbnailOfGif(Bytes file, const Codec&, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                   Thumbnail* out) {
  return GifThumbnail(file, maxWidth, maxHeight, cancel, out);
}

int ThumbnailOfTiff(Bytes file, const Codec&, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                    Thumbnail* out) {
  return TiffThumbnail(file, maxWidth, maxHeight, cancel, out);
}

int MakeThumbnail(Bytes file, int format, int maxWidth, int maxHeight, const std::atomic<bool>* cancel,
                  Thumbnail* out) {
  *out = Thumbnail{};
  // The result has been reset by now, so even an early refusal leaves no earlier picture in it.
  if (maxWidth <= 0 || maxHeight <= 0) return kBadSize;
  const Codec* codec = FindCodec(format);
  if (codec == nullptr) return kUnknownType;  // no reader is this type's
  // A file that is plainly another format than its name says is shown as what it is (a TGA, which
  // has no signature, only when its own reader refuses it).
  const Bytes head = file.first(std::min<size_t>(file.size(), 64));
  const int16_t content = TypeOfContent(head);
  // The content wins only if it names another type and the codec's own signature, where it has
  // one, does not accept the same bytes.
  if (content != kNoType && content != codec->type && !(codec->signature && codec->signature(head))) {
    const Codec& other = CodecOf(content);
    if (codec->signature) return other.thumbnail(file, other, maxWidth, maxHeight, cancel, out);
    // Without a signature the first bytes may match another format by chance, so the codec's own
    // reader goes first. If it fails, the result is reset, since that attempt may have filled part
    // of it, and the other reader is tried. A cancel is returned at once, without a second
    // attempt.
    int rc = codec->thumbnail(file, *codec, maxWidth, maxHeight, cancel, out);
    if (rc == kOk || rc == kThumbnailCancelled) return rc;
    *out = Thumbnail{};
    return other.thumbnail(file, other, maxWidth, maxHeight, cancel, out);
  }
  return codec->thumbnail(file, *codec, maxWidth, maxHeight, cancel, out);
}

}  // namespace velk::kit
