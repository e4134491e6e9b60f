// TIFF through libtiff: information, loading and saving.
#include <tiffio.h>

#include <cstdint>
#include <cstring>

#include "kit/codecs.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

// libtiff reports through these; they only note that something went wrong, and never print.
struct TiffMessages {
  bool error = false;
};

int OnError(TIFF*, void* data, const char*, const char*, va_list) {
  if (data) static_cast<TiffMessages*>(data)->error = true;
  return 1;  // handled: the library's default handler (which prints) is not called
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Handlers for the few messages libtiff issues without a file's options (none should print).
void SilentHandler(const char*, const char*, va_list) {}

// One allocation the library may make while reading a file (strips, tiles, tag arrays).
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{512} << 20;

// Opens `name` for reading or writing ("r" or "w..."). Returns kOk with *tif set, kOpenError or
// kBadTiff.
int OpenTiff(const char* name, TIFF** tif, TiffMessages* messages) {
  static const bool silenced = [] {
    TIFFSetErrorHandler(SilentHandler);
    TIFFSetWarningHandler(SilentHandler);
    return true;
  }();
  (void)silenced;
  *tif = nullptr;
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    CloseFile(fd);
    return kNoMemory;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, messages);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
  TIFF* file = TIFFFdOpenExt(fd, name, "r", options);
  TIFFOpenOptionsFree(options);
  if (!file) {
    CloseFile(fd);
    return kBadTiff;
  }
  *tif = file;
  return kOk;
}

// Closes the file and the descriptor it was opened on.
void CloseTiff(TIFF* tif) {
  if (tif) TIFFClose(tif);
}

}  // namespace

int tiffinfo(const char* name, FileInfo* info) {
  TiffMessages messages;
  TIFF* tif = nullptr;
  int result = OpenTiff(name, &tif, &messages);
  if (result != kOk) return result;
  uint32_t width = 0, length = 0;
  uint16_t bits = 1, samples = 1;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length)) {
    CloseTiff(tif);
    return kBadTiff;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  CloseTiff(tif);
  if (width > INT32_MAX || length > INT32_MAX) return kBadTiff;
  info->width = static_cast<int>(width);
  info->length = static_cast<int>(length);
  info->bpp = bits == 1 ? 1 : (bits == 8 && samples == 3 ? 24 : 8);
  return kOk;
}

}  // namespace velk::kit
