// TIFF through libtiff: information, loading and saving.
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kit/bytes.h"
#include "kit/alpha.h"
#include "kit/codecs.h"
#include "kit/decode_limits.h"
#include "kit/kitfile.h"
#include "kit/orientation.h"
#include "kit/tiff_output.h"
#include "kit/tiff_strips.h"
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

// The library's own handlers are set once for the whole program, whichever thread reads or writes
// a file first.
void SilenceLibrary() {
  static const bool silenced = [] {
    TIFFSetErrorHandler(SilentHandler);
    TIFFSetWarningHandler(SilentHandler);
    return true;
  }();
  (void)silenced;
}

// Opens `name` for reading or writing ("r" or "w..."). Returns kOk with *tif set, kOpenError or
// kBadTiff.
int OpenTiff(const char* name, TIFF** tif, TiffMessages* messages) {
  SilenceLibrary();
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
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxLibraryAllocation));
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

struct Layout {
  uint32_t width = 0, length = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  bool tiled = false;
  int orientation = 1;  // how the stored rows are turned to be seen upright (1 to 8)
};

bool ReadLayout(TIFF* tif, Layout* layout) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout->width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout->length))
    return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout->samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout->planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout->format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout->compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout->photometric)) {
    uint16_t extra = 0;
    uint16_t* types = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &types);
    layout->photometric =
        layout->samples - extra >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  layout->tiled = TIFFIsTiled(tif);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  layout->orientation = ValidOrientation(orientation);
  return layout->bits > 0 && layout->samples > 0;
}


// Hands the rows of the first image to `row` in order, as libtiff decodes them: samples packed,
// each row starting on a byte. With separate planes only the plane `plane` is read.
template <typename RowFunction>
int ForEachRow(TIFF* tif, const Layout& layout, RowFunction row, uint16_t plane = 0) {
  uint32_t samples = layout.planar == PLANARCONFIG_CONTIG ? layout.samples : 1;
  uint64_t rowBits = uint64_t{layout.width} * samples * layout.bits;
  uint64_t rowBytes = (rowBits + 7) / 8;
  if (rowBytes == 0 || rowBytes > kMaxWorkBytes) return kBadTiff;
  if (!layout.tiled) {
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[rowBytes]);
    if (!line) return kNoMemory;
    if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) < rowBytes) return kBadTiff;
    for (uint32_t y = 0; y < layout.length; ++y) {
      if (TIFFReadScanline(tif, line.get(), y, plane) < 0) return kBadTiff;
      row(y, line.get());
    }
    return kOk;
  }
  uint32_t tileWidth = 0, tileLength = 0;
  if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
      !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth == 0 || tileLength == 0)
    return kBadTiff;
  uint64_t tileRowBytes = (uint64_t{tileWidth} * samples * layout.bits + 7) / 8;
  uint64_t tileBytes = tileRowBytes * tileLength;
  uint64_t bandRows = std::min<uint64_t>(tileLength, layout.length);
  if (tileBytes > kMaxWorkBytes || rowBytes * bandRows > kMaxWorkBytes ||
      static_cast<uint64_t>(TIFFTileSize64(tif)) < tileBytes)
    return kBadTiff;
  std::unique_ptr<uint8_t[]> tile(new (std::nothrow) uint8_t[tileBytes]);
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[rowBytes * bandRows]);
  if (!tile || !band) return kNoMemory;
  for (uint32_t y0 = 0; y0 < layout.length; y0 += tileLength) {
    uint32_t rows = std::min(tileLength, layout.length - y0);
    for (uint32_t x0 = 0; x0 < layout.width; x0 += tileWidth) {
      if (TIFFReadTile(tif, tile.get(), x0, y0, 0, plane) < 0) return kBadTiff;
      uint32_t columns = std::min(tileWidth, layout.width - x0);
      // Tile widths are multiples of 16, so each tile starts on a byte of the row.
      uint64_t offset = uint64_t{x0} * samples * layout.bits / 8;
      uint64_t bytes = (uint64_t{columns} * samples * layout.bits + 7) / 8;
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(band.get() + r * rowBytes + offset, tile.get() + r * tileRowBytes, bytes);
    }
    for (uint32_t r = 0; r < rows; ++r) row(y0 + r, band.get() + r * rowBytes);
  }
  return kOk;
}

// Rows that are already in the image's layout go straight into it, a strip at a time.
int ReadStripsInPlace(TIFF* tif, const Layout& layout, imgdes* image) {
  uint32_t rowsPerStrip = layout.length;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, layout.length);
  if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != image->bytesPerRow) return kBadTiff;
  uint32_t strips = (layout.length - 1) / rowsPerStrip + 1;
  for (uint32_t s = 0; s < strips; ++s) {
    uint32_t y0 = s * rowsPerStrip;
    uint32_t rows = std::min(rowsPerStrip, layout.length - y0);
    tmsize_t want = static_cast<tmsize_t>(rows * image->bytesPerRow);
    tmsize_t got = TIFFReadEncodedStrip(tif, s, image->Row(static_cast<int>(y0)), want);
    if (got != want) return kBadTiff;
  }
  return kOk;
}

// A 16-bit value brought to 8 bits: the nearest of the 256 levels. Samples and colour maps share it.
uint8_t Nearest8(uint32_t v16) { return static_cast<uint8_t>((v16 + 128) / 257); }

// A colour map entry: 16 bits, or 8 bits in files that wrote them so (every entry below 256).
uint8_t MapValue(uint16_t v, bool eightBit) {
  return eightBit ? static_cast<uint8_t>(v) : Nearest8(v);
}

bool SetColourMap(TIFF* tif, int entries, imgdes* image) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
    return false;
  bool eightBit = true;
  for (int i = 0; i < entries; ++i)
    if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
  for (int i = 0; i < 256; ++i)
    image->palette[i] = i < entries ? Rgb{MapValue(red[i], eightBit), MapValue(green[i], eightBit),
                                          MapValue(blue[i], eightBit)}
                                    : Rgb{};
  image->colors = entries;
  return true;
}

void SetGreyRamp(int entries, bool whiteIsZero, imgdes* image) {
  for (int i = 0; i < 256; ++i) {
    uint8_t v = i < entries ? static_cast<uint8_t>((i * 255 + (entries - 1) / 2) / (entries - 1)) : 0;
    if (whiteIsZero && i < entries) v = static_cast<uint8_t>(255 - v);
    image->palette[i] = {v, v, v};
  }
  image->colors = entries;
}

int LoadOneBit(TIFF* tif, const Layout& layout, imgdes* image) {
  if (layout.samples != 1) return kBadTiff;
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      SetGreyRamp(2, layout.photometric == PHOTOMETRIC_MINISWHITE, image);
      break;
    case PHOTOMETRIC_PALETTE:
      if (!SetColourMap(tif, 2, image)) return kBadTiff;
      break;
    default:
      return kBadTiff;
  }
  if (!layout.tiled) return ReadStripsInPlace(tif, layout, image);
  return ForEachRow(tif, layout, [&](uint32_t y, const uint8_t* row) {
    std::memcpy(image->Row(static_cast<int>(y)), row, image->bytesPerRow);
  });
}

// Float samples are taken as 0 to 1; values a little outside (rounding in the writer) are clamped,
// anything further out (or not a number) makes the file unreadable here.
constexpr double kFloatSlack = 0.05;

// Turns the samples of a row, as libtiff hands them (whole bytes in the host's order, narrower
// samples packed from the most significant bit), into 8-bit levels.
class SampleScaler {
 public:
  explicit SampleScaler(const Layout& layout) : bits_(layout.bits), format_(layout.format) {
    max_ = bits_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits_) - 1;
  }

  // Which layouts this class reads: unsigned and signed integers of 2 to 32 bits, 16-, 32- and
  // 64-bit floats.
  static bool Reads(const Layout& layout) {
    switch (layout.format) {
      case SAMPLEFORMAT_UINT:
      case SAMPLEFORMAT_INT: return layout.bits >= 2 && layout.bits <= 32;
      case SAMPLEFORMAT_IEEEFP: return layout.bits == 16 || layout.bits == 32 || layout.bits == 64;
      default: return false;
    }
  }

  // The level of sample `index` of `row`; `outOfRange` is set for a float that cannot be taken.
  uint8_t Level(const uint8_t* row, uint64_t index) {
    if (format_ == SAMPLEFORMAT_IEEEFP) {
      double v;
      if (bits_ == 16) {
        uint16_t h;
        std::memcpy(&h, row + index * 2, 2);
        v = Half(h);
      } else if (bits_ == 32) {
        float f;
        std::memcpy(&f, row + index * 4, 4);
        v = f;
      } else {
        std::memcpy(&v, row + index * 8, 8);
      }
      if (!(v >= -kFloatSlack && v <= 1 + kFloatSlack)) {
        outOfRange_ = true;
        return 0;
      }
      return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
    }
    uint64_t raw = Raw(row, index);
    // Signed samples run from the most negative value (black) to the most positive (white).
    if (format_ == SAMPLEFORMAT_INT) raw ^= uint64_t{1} << (bits_ - 1);
    return static_cast<uint8_t>((raw * 255 + max_ / 2) / max_);
  }

  bool outOfRange() const { return outOfRange_; }

 private:
  // A 16-bit (half) float: sign, 5 bits of exponent, 10 of fraction.
  static double Half(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, fraction = h & 0x3FF;
    double v = exponent == 0    ? std::ldexp(fraction, -24)
               : exponent == 31 ? (fraction ? std::nan("") : HUGE_VAL)
                                : std::ldexp(fraction + 1024, exponent - 25);
    return (h & 0x8000) ? -v : v;
  }

  uint64_t Raw(const uint8_t* row, uint64_t index) const {
    switch (bits_) {
      case 8: return row[index];
      case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return v;
      }
      case 24: {  // libtiff swaps 24-bit samples into the host's (little-endian) order
        const uint8_t* p = row + index * 3;
        return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      }
      case 32: {
        uint32_t v;
        std::memcpy(&v, row + index * 4, 4);
        return v;
      }
      default: {
        uint64_t bit = index * bits_, v = 0;
        for (unsigned taken = 0; taken < bits_;) {
          unsigned inByte = 8 - bit % 8, take = std::min(inByte, bits_ - taken);
          unsigned part = (row[bit / 8] >> (inByte - take)) & ((1u << take) - 1);
          v = v << take | part;
          taken += take;
          bit += take;
        }
        return v;
      }
    }
  }

  unsigned bits_;
  uint16_t format_;
  uint64_t max_ = 1;
  bool outOfRange_ = false;
};

// Which extra sample, if any, is an alpha channel, and whether its colours are premultiplied.
struct AlphaSample {
  int index = -1;  // among the samples of a pixel
  bool associated = false;
};

// The first extra sample is the alpha when it is said to be one and follows the colour samples
// (three, or one of grey) straight; extra samples counted otherwise leave the picture opaque.
AlphaSample AlphaOf(TIFF* tif, const Layout& layout, int colourSamples) {
  AlphaSample alpha;
  uint16_t extra = 0;
  uint16_t* types = nullptr;
  if (!TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &types) || extra == 0 || !types ||
      extra > layout.samples || layout.samples - extra != colourSamples)
    return alpha;
  if (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA) {
    alpha.index = colourSamples;
    alpha.associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return alpha;
}

// Grey or palette samples become 8-bit palette indices: palette indices and grey samples of 2 or 4
// bits as they are, wider grey samples as levels of a 256-grey ramp.
int LoadIndexed(TIFF* tif, const Layout& layout, imgdes* image) {
  unsigned bits = layout.bits;
  bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
  bool asIs = layout.format == SAMPLEFORMAT_UINT && bits <= 8;
  if (palette) {
    if (!asIs || !SetColourMap(tif, 1 << bits, image)) return kBadTiff;
  } else {
    SetGreyRamp(asIs && bits < 8 ? 1 << bits : 256, layout.photometric == PHOTOMETRIC_MINISWHITE,
                image);
  }
  unsigned stride = layout.planar == PLANARCONFIG_CONTIG ? layout.samples : 1;
  // Grey with an alpha sample, in the same plane or a plane of its own.
  const AlphaSample alpha = !palette && layout.samples > 1 ? AlphaOf(tif, layout, 1) : AlphaSample{};
  const bool alphaPlane = alpha.index >= 0 && stride == 1;
  const bool inPlace = asIs && bits == 8 && stride == 1 && !layout.tiled;
  if (inPlace && !alphaPlane) return ReadStripsInPlace(tif, layout, image);
  int width = image->width;
  SampleScaler scaler(layout);
  AlphaRows alphaRows(image, false);
  std::vector<uint8_t> alphaRow(alpha.index >= 0 ? static_cast<size_t>(width) : 0);
  bool noMemory = false;
  int result = inPlace ? ReadStripsInPlace(tif, layout, image) : ForEachRow(tif, layout, [&](uint32_t y, const uint8_t* row) {
    uint8_t* out = image->Row(static_cast<int>(y));
    if (!alphaRow.empty() && !alphaPlane) {
      for (int x = 0; x < width; ++x) alphaRow[static_cast<size_t>(x)] = scaler.Level(row, uint64_t(x) * stride + 1);
      if (!alphaRows.Put(static_cast<int>(y), alphaRow.data())) noMemory = true;
    }
    for (int x = 0; x < width; ++x) {
      uint64_t bit = uint64_t(x) * stride * bits;
      if (!asIs) {
        out[x] = scaler.Level(row, uint64_t(x) * stride);
      } else if (bit % 8 + bits <= 8) {
        out[x] = static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
      } else {  // 3, 5, 6 or 7 bits, across a byte boundary
        unsigned v = 0;
        for (unsigned k = 0; k < bits; ++k, ++bit) v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
        out[x] = static_cast<uint8_t>(v);
      }
    }
  });
  if (result == kOk && alphaPlane)
    result = ForEachRow(
        tif, layout,
        [&](uint32_t y, const uint8_t* row) {
          for (int x = 0; x < width; ++x) alphaRow[static_cast<size_t>(x)] = scaler.Level(row, uint64_t(x));
          if (!alphaRows.Put(static_cast<int>(y), alphaRow.data())) noMemory = true;
        },
        1);
  alphaRows.Finish();
  if (image->alpha) image->alphaOverBlack = alpha.associated;
  if (noMemory) return kNoMemory;
  return result == kOk && scaler.outOfRange() ? kBadTiff : result;
}

// RGB samples of any width and kind the scaler reads, in one plane or three, into a 24-bit image,
// an alpha sample into its alpha plane. Colours with unassociated alpha in one plane are laid over
// black, as libtiff's RGBA reader shows them; associated alpha's colours are that already.
int ReadRgbSamples(TIFF* tif, const Layout& layout, imgdes* colour) {
  const int width = colour->width;
  SampleScaler scaler(layout);
  int result = kOk;
  const AlphaSample alpha = AlphaOf(tif, layout, 3);
  AlphaRows alphaRows(colour, false);
  std::vector<uint8_t> alphaRow(alpha.index >= 0 ? static_cast<size_t>(width) : 0);
  bool noMemory = false;
  if (layout.planar == PLANARCONFIG_CONTIG) {
    const unsigned stride = layout.samples;
    result = ForEachRow(tif, layout, [&](uint32_t y, const uint8_t* row) {
      uint8_t* out = colour->Row(static_cast<int>(y));
      for (int x = 0; x < width; ++x, out += 3) {
        uint64_t first = uint64_t(x) * stride;
        for (int c = 0; c < 3; ++c) out[c] = scaler.Level(row, first + c);
        if (alphaRow.empty()) continue;
        unsigned a = scaler.Level(row, first + alpha.index);
        alphaRow[static_cast<size_t>(x)] = static_cast<uint8_t>(a);
        if (alpha.associated) continue;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((out[c] * a + 127) / 255);
      }
      if (!alphaRow.empty() && !alphaRows.Put(static_cast<int>(y), alphaRow.data())) noMemory = true;
    });
  } else {
    for (uint16_t plane = 0; plane < 3 && result == kOk; ++plane)
      result = ForEachRow(
          tif, layout,
          [&](uint32_t y, const uint8_t* row) {
            uint8_t* out = colour->Row(static_cast<int>(y)) + plane;
            for (int x = 0; x < width; ++x, out += 3) *out = scaler.Level(row, uint64_t(x));
          },
          plane);
    if (result == kOk && !alphaRow.empty())
      result = ForEachRow(
          tif, layout,
          [&](uint32_t y, const uint8_t* row) {
            for (int x = 0; x < width; ++x) alphaRow[static_cast<size_t>(x)] = scaler.Level(row, uint64_t(x));
            if (!alphaRows.Put(static_cast<int>(y), alphaRow.data())) noMemory = true;
          },
          static_cast<uint16_t>(alpha.index));
  }
  alphaRows.Finish();
  // Colours with unassociated alpha in one plane were laid over black; associated ones are so.
  if (colour->alpha) colour->alphaOverBlack = alpha.associated || layout.planar == PLANARCONFIG_CONTIG;
  if (noMemory) return kNoMemory;
  return result == kOk && scaler.outOfRange() ? kBadTiff : result;
}

// RGB samples that are not plain 8-bit ones, scaled to 8 bits.
int LoadRgbSamples(TIFF* tif, const Layout& layout, imgdes* image) {
  image->colors = 0;
  return ReadRgbSamples(tif, layout, image);
}

// Ink samples (cyan, magenta, yellow, black) of the widths libtiff does not render itself, in one
// plane: each scaled to 8 bits and the inks taken away from white.
int LoadCmykSamples(TIFF* tif, const Layout& layout, imgdes* image) {
  const int width = image->width;
  const unsigned stride = layout.samples;
  SampleScaler scaler(layout);
  image->colors = 0;
  int result = ForEachRow(tif, layout, [&](uint32_t y, const uint8_t* row) {
    uint8_t* out = image->Row(static_cast<int>(y));
    for (int x = 0; x < width; ++x, out += 3) {
      const uint64_t first = uint64_t(x) * stride;
      const unsigned white = 255u - scaler.Level(row, first + 3);
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(((255u - scaler.Level(row, first + c)) * white + 127) / 255);
    }
  });
  return result == kOk && scaler.outOfRange() ? kBadTiff : result;
}

// Any other layout that libtiff can render (CMYK, Lab, YCbCr, ...): through its RGBA reader.
int LoadRendered(TIFF* tif, const Layout& layout, imgdes* image) {
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return kBadTiff;
  uint64_t pixels = uint64_t{layout.width} * layout.length;
  if (pixels * 4 > kMaxWorkBytes) return kNoMemory;
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[pixels]());
  if (!raster) return kNoMemory;
  // Asked for in the file's own orientation, the rows come as stored; the loader turns them. The
  // rows read before a failure are kept for a file cut short.
  const bool whole = TIFFReadRGBAImageOriented(tif, layout.width, layout.length, raster.get(), layout.orientation, 1);
  // libtiff lays colours with alpha over black; the alpha goes to the plane.
  uint16_t extra = 0;
  uint16_t* types = nullptr;
  const bool hasAlpha = TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &types) && extra > 0 && types &&
                        (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA);
  AlphaRows alphaRows(image, false);
  std::vector<uint8_t> alpha(hasAlpha ? static_cast<size_t>(image->width) : 0);
  for (int y = 0; y < image->length; ++y) {
    const uint32_t* in = raster.get() + size_t(y) * layout.width;
    uint8_t* out = image->Row(y);
    for (int x = 0; x < image->width; ++x, out += 3) {
      out[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
      out[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
      out[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
      if (hasAlpha) alpha[static_cast<size_t>(x)] = static_cast<uint8_t>(TIFFGetA(in[x]));
    }
    if (hasAlpha && !alphaRows.Put(y, alpha.data())) return kNoMemory;
  }
  alphaRows.Finish();
  if (image->alpha) image->alphaOverBlack = true;
  image->colors = 0;
  return whole ? kOk : kBadTiff;
}

bool IsGrey(const Layout& layout) {
  return layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
}

// How the first image is read, chosen from its layout alone (so that the information step can
// refuse what the loader could not read).
enum class Route { kRefuse, kOneBit, kIndexed, kRgbInPlace, kRgbSamples, kCmykSamples, kRendered };

// The depth the kit holds the first image in: 1 bit, 8-bit palette or grey, 24-bit true colour
// for every kind of colour (0: not read).
int DepthOf(Route route) {
  switch (route) {
    case Route::kRefuse: return 0;
    case Route::kOneBit: return 1;
    case Route::kIndexed: return 8;
    default: return 24;
  }
}

Route RouteOf(TIFF* tif, const Layout& layout) {
  const bool uint8 = layout.format == SAMPLEFORMAT_UINT && layout.bits == 8;
  if (layout.bits == 1) {
    bool oneBitKind = IsGrey(layout) || layout.photometric == PHOTOMETRIC_PALETTE;
    bool integer = layout.format == SAMPLEFORMAT_UINT || layout.format == SAMPLEFORMAT_VOID;
    return layout.samples == 1 && oneBitKind && integer ? Route::kOneBit : Route::kRefuse;
  }
  if (IsGrey(layout) && SampleScaler::Reads(layout)) return Route::kIndexed;
  if (layout.photometric == PHOTOMETRIC_PALETTE && layout.format == SAMPLEFORMAT_UINT &&
      layout.bits <= 8)
    return Route::kIndexed;
  if (layout.photometric == PHOTOMETRIC_RGB && layout.samples >= 3 && SampleScaler::Reads(layout)) {
    bool plain = uint8 && layout.samples == 3 && layout.planar == PLANARCONFIG_CONTIG;
    return plain ? Route::kRgbInPlace : Route::kRgbSamples;
  }
  // libtiff renders 8-bit inks only (its check passes other widths that it then cannot read).
  uint16_t inks = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
  if (layout.photometric == PHOTOMETRIC_SEPARATED && !uint8) {
    bool readable = inks == INKSET_CMYK && layout.samples >= 4 && layout.planar == PLANARCONFIG_CONTIG &&
                    SampleScaler::Reads(layout);
    return readable ? Route::kCmykSamples : Route::kRefuse;
  }
  char message[1024];
  return TIFFRGBAImageOK(tif, message) ? Route::kRendered : Route::kRefuse;
}

// JPEG-compressed YCbCr is read as RGB: libtiff's JPEG codec converts it itself.
void PrepareLayout(TIFF* tif, Layout* layout) {
  if (layout->compression == COMPRESSION_JPEG && layout->photometric == PHOTOMETRIC_YCBCR &&
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    layout->photometric = PHOTOMETRIC_RGB;
}

// Strips or tiles that lie wholly or partly beyond the end of the file (a file cut short).
bool StripsInsideFile(TIFF* tif) {
  struct stat st;
  if (fstat(TIFFFileno(tif), &st) != 0) return true;  // no size to check against
  return StripsInside(tif, static_cast<uint64_t>(st.st_size));
}

// Float samples are only known to lie in 0..1 once they are read: the information step reads them
// all, so that a file the loader would refuse is an invalid file there already.
// In a file cut short only the rows that are there are looked at.
bool FloatsInRange(TIFF* tif, const Layout& layout, bool cutShort) {
  if (layout.format != SAMPLEFORMAT_IEEEFP) return true;
  const bool contig = layout.planar == PLANARCONFIG_CONTIG;
  const uint64_t perRow = uint64_t{layout.width} * (contig ? layout.samples : 1);
  const uint16_t planes = contig ? 1 : std::min<uint16_t>(layout.samples, IsGrey(layout) ? 1 : 3);
  SampleScaler scaler(layout);
  for (uint16_t plane = 0; plane < planes; ++plane) {
    int result = ForEachRow(
        tif, layout,
        [&](uint32_t, const uint8_t* row) {
          for (uint64_t i = 0; i < perRow && !scaler.outOfRange(); ++i) scaler.Level(row, i);
        },
        plane);
    if ((result != kOk && !cutShort) || scaler.outOfRange()) return false;
  }
  return true;
}

// A TIFF header whose first directory lies at or past the end of the file: a file cut short before
// its directory (writers often put it last), of which nothing can be shown.
bool DirectoryPastEnd(const char* name) {
  std::vector<uint8_t> head;
  uint64_t size = 0;
  if (ReadFileHead(name, 8, &head, &size) != kOk || head.size() < 8) return false;
  const bool intel = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
  const bool motorola = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
  if (!intel && !motorola) return false;
  const uint32_t at = intel ? Le32(head.data() + 4)
                            : uint32_t{head[4]} << 24 | uint32_t{head[5]} << 16 | uint32_t{head[6]} << 8 | head[7];
  return at >= 8 && at >= size;
}

}  // namespace

int tiffinfo(const char* name, FileInfo* info) {
  TiffMessages messages;
  TIFF* tif = nullptr;
  int result = OpenTiff(name, &tif, &messages);
  if (result == kBadTiff && DirectoryPastEnd(name)) return kCutShort;
  if (result != kOk) return result;
  Layout layout;
  Route route = Route::kRefuse;
  bool readable = ReadLayout(tif, &layout);
  if (readable) {
    PrepareLayout(tif, &layout);
    route = RouteOf(tif, layout);
    // A file cut short is read as far as it goes (the loader says so).
    const bool cutShort = !StripsInsideFile(tif);
    readable = TIFFIsCODECConfigured(layout.compression) && route != Route::kRefuse &&
               FloatsInRange(tif, layout, cutShort);
  }
  CloseTiff(tif);
  // A layout the loader cannot read is an invalid file here already, not a failure to load later.
  if (!readable || layout.width > INT32_MAX || layout.length > INT32_MAX) return kBadTiff;
  // The size as the picture is seen: a picture stored sideways has its width and length swapped.
  const bool swap = SwapsAxes(layout.orientation);
  info->width = static_cast<int>(swap ? layout.length : layout.width);
  info->length = static_cast<int>(swap ? layout.width : layout.length);
  info->bpp = DepthOf(route);
  return kOk;
}

namespace {

int LoadRoute(TIFF* tif, const Layout& layout, imgdes* image);

// Reads the first image, as stored, into `image` of the stored size and the depth DepthOf gives.
// A file whose strips run past its end is read as far as they go, the rest of the picture black:
// kCutShort.
int LoadStored(TIFF* tif, const Layout& layout, imgdes* image) {
  if (StripsInsideFile(tif)) return LoadRoute(tif, layout, image);
  std::memset(image->ibuff, 0, image->bytesPerRow * static_cast<size_t>(image->length));
  int result = LoadRoute(tif, layout, image);
  return result == kOk || result == kBadTiff ? kCutShort : result;
}

int LoadRoute(TIFF* tif, const Layout& layout, imgdes* image) {
  switch (RouteOf(tif, layout)) {
    case Route::kRefuse: return kBadTiff;
    case Route::kOneBit: return LoadOneBit(tif, layout, image);
    case Route::kIndexed: return image->bpp == 8 ? LoadIndexed(tif, layout, image) : kBadTiff;
    case Route::kRgbInPlace:
      image->colors = 0;
      return layout.tiled ? ForEachRow(tif, layout,
                                       [&](uint32_t y, const uint8_t* row) {
                                         std::memcpy(image->Row(static_cast<int>(y)), row, image->bytesPerRow);
                                       })
                          : ReadStripsInPlace(tif, layout, image);
    case Route::kRgbSamples: return LoadRgbSamples(tif, layout, image);
    case Route::kCmykSamples: return LoadCmykSamples(tif, layout, image);
    case Route::kRendered: return LoadRendered(tif, layout, image);
  }
  return kBadTiff;
}

}  // namespace

int loadtif(const char* name, imgdes* image) {
  if (!image || !image->ibuff) return kBadSize;
  TiffMessages messages;
  TIFF* tif = nullptr;
  int result = OpenTiff(name, &tif, &messages);
  if (result != kOk) return result;
  Layout layout;
  if (!ReadLayout(tif, &layout)) {
    CloseTiff(tif);
    return kBadTiff;
  }
  const bool swap = SwapsAxes(layout.orientation);
  if ((swap ? layout.length : layout.width) != static_cast<uint32_t>(image->width) ||
      (swap ? layout.width : layout.length) != static_cast<uint32_t>(image->length)) {
    CloseTiff(tif);
    return kBadSize;
  }
  PrepareLayout(tif, &layout);
  if (DepthOf(RouteOf(tif, layout)) != image->bpp) {
    CloseTiff(tif);
    return kBadDepth;
  }
  if (layout.orientation == 1) {
    result = LoadStored(tif, layout, image);
  } else {
    // A picture stored sideways or mirrored is read as stored, then turned upright.
    imgdes stored;
    result = cmallocimage(&stored, static_cast<int>(layout.width), static_cast<int>(layout.length), image->bpp);
    if (result != kOk)
      result = fmallocimage(&stored, static_cast<int>(layout.width), static_cast<int>(layout.length), image->bpp);
    if (result == kOk) {
      result = LoadStored(tif, layout, &stored);
      if (result == kOk || result == kCutShort) {
        int turned = OrientImage(stored, layout.orientation, image);
        if (turned == kOk && stored.alpha) turned = OrientAlpha(stored, layout.orientation, image);
        if (turned != kOk) result = turned;
      }
      freeimage(&stored);
    } else {
      result = kNoMemory;
    }
  }
  CloseTiff(tif);
  return result;
}

int savetif(const char* name, imgdes* image, int compression) {
  (void)compression;  // the kit writes uncompressed files only
  if (!image || !image->ibuff) return kBadSize;
  if (image->bpp != 1 && image->bpp != 8 && image->bpp != 24) return kBadDepth;
  if (image->width <= 0 || image->length <= 0) return kBadSize;
  SilenceLibrary();

  // How the palette is written: as a grey ramp (no colour map) when it is one.
  uint16_t photometric = PHOTOMETRIC_RGB;
  if (image->bpp == 1) {
    const Rgb &a = image->palette[0], &b = image->palette[1];
    if (a.r == 0 && a.g == 0 && a.b == 0 && b.r == 255 && b.g == 255 && b.b == 255)
      photometric = PHOTOMETRIC_MINISBLACK;
    else if (a.r == 255 && a.g == 255 && a.b == 255 && b.r == 0 && b.g == 0 && b.b == 0)
      photometric = PHOTOMETRIC_MINISWHITE;
    else
      photometric = PHOTOMETRIC_PALETTE;
  } else if (image->bpp == 8) {
    photometric = PHOTOMETRIC_MINISBLACK;
    for (int i = 0; i < 256; ++i)
      if (image->palette[i].r != i || image->palette[i].g != i || image->palette[i].b != i)
        photometric = PHOTOMETRIC_PALETTE;
  }

  SafeFileWriter target;
  if (target.Open(name) != kOk) return kCreateError;
  TiffMessages messages;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return kNoMemory;
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &messages);
  TiffOutput output(target.Descriptor());
  TIFF* tif = output.Open(name, "wl", options);  // "l": Intel byte order
  TIFFOpenOptionsFree(options);
  if (!tif) return kCreateError;

  // A true-colour picture with an alpha plane is written RGBA, the alpha unassociated.
  const bool rgba = image->bpp == 24 && image->alpha;
  size_t rowBytes = rgba ? static_cast<size_t>(image->width) * 4 : image->bytesPerRow;
  uint32_t rowsPerStrip =
      static_cast<uint32_t>(std::clamp<size_t>((size_t{64} << 10) / rowBytes, 1, image->length));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image->width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image->length));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(image->bpp == 1 ? 1 : 8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(rgba ? 4 : image->bpp == 24 ? 3 : 1));
  if (rgba) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (photometric == PHOTOMETRIC_PALETTE) {
    int entries = image->bpp == 1 ? 2 : 256;
    std::vector<uint16_t> red(entries), green(entries), blue(entries);
    for (int i = 0; i < entries; ++i) {
      red[i] = static_cast<uint16_t>(image->palette[i].r * 257);
      green[i] = static_cast<uint16_t>(image->palette[i].g * 257);
      blue[i] = static_cast<uint16_t>(image->palette[i].b * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  bool ok = !messages.error;
  std::vector<uint8_t> strip;
  for (uint32_t y0 = 0, s = 0; ok && y0 < static_cast<uint32_t>(image->length);
       y0 += rowsPerStrip, ++s) {
    uint32_t rows = std::min<uint32_t>(rowsPerStrip, static_cast<uint32_t>(image->length) - y0);
    tmsize_t bytes = static_cast<tmsize_t>(rows * rowBytes);
    // Uncompressed: the rows go to the file as they are, without a copy in the library.
    if (!rgba) {
      ok = TIFFWriteRawStrip(tif, s, image->Row(static_cast<int>(y0)), bytes) == bytes;
      continue;
    }
    strip.resize(static_cast<size_t>(bytes));
    uint8_t* o = strip.data();
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* in = image->Row(static_cast<int>(y0 + r));
      const uint8_t* a = image->AlphaRow(static_cast<int>(y0 + r));
      for (int x = 0; x < image->width; ++x, in += 3, o += 4) o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = a[x];
    }
    ok = TIFFWriteRawStrip(tif, s, strip.data(), bytes) == bytes;
  }
  ok = ok && TIFFFlush(tif) == 1 && !messages.error;
  TIFFClose(tif);  // sends the last buffered bytes on
  if (!ok || output.Failed() || target.Commit() != kOk) return kCreateError;
  return kOk;
}

}  // namespace velk::kit
