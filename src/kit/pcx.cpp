// PCX (ZSoft PC Paintbrush).
//
// Read: 1 bit (monochrome), 2 bits (CGA, four colours from the CGA palette), 1 bit in 2 to 4 planes and
// 4 bits in one plane (EGA, palette in the header), 8 bits (palette block at the end of the file, or
// grey when there is none), 8 bits in 3 planes (true colour); run-length coded or plain.
// Written: version 5, run-length coded, 1 bit in one plane (black and white), or 8 bits with the
// 256-colour palette block.
#include <cstring>
#include <vector>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/kitfile.h"
#include "kit/memory_codecs.h"
#include "kit/own_codec_files.h"
#include "kit/pixelrows.h"

namespace velk::kit {
namespace {

// The 128-byte header.
constexpr size_t kHeaderSize = 128;
constexpr size_t kOffManufacturer = 0;  // u8: 0x0A
constexpr size_t kOffVersion = 1;       // u8: 0, 2, 3, 4 or 5
constexpr size_t kOffEncoding = 2;      // u8: 1 run-length, 0 plain
constexpr size_t kOffBitsPerPixel = 3;  // u8: bits per pixel in each plane
constexpr size_t kOffXMin = 4;          // u16: the image window, inclusive
constexpr size_t kOffYMin = 6;
constexpr size_t kOffXMax = 8;
constexpr size_t kOffYMax = 10;
constexpr size_t kOffColorMap = 16;     // 16 x (r, g, b)
constexpr size_t kOffPlanes = 65;       // u8
constexpr size_t kOffBytesPerLine = 66; // u16: bytes of one plane of one row

// The 256-colour palette block: a 0x0C byte and 768 bytes, the last 769 bytes of the file.
constexpr size_t kVgaPaletteBlock = 769;
constexpr uint8_t kVgaPaletteMark = 0x0C;

enum class Layout { kMono, kCga, kPlanar, kNibbles, kIndexed8, kRgb };

struct PcxHeader {
  uint8_t version = 0;
  bool rle = true;
  uint8_t bitsPerPixel = 0;
  uint8_t planes = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerLine = 0;
  Layout layout = Layout::kMono;
  bool supported = false;  // false: a valid header of a layout the kit does not load
  int reportedBpp = 0;
};

// The 16 colours of the CGA and EGA text palette.
constexpr Rgb kCgaColours[16] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

// A file cut short is read when it holds at least 1 / kCutShortShare of the rows it claims.
constexpr uint64_t kCutShortShare = 16;

int ParseHeader(Bytes head, uint64_t fileSize, PcxHeader* h) {
  if (head.size() < kHeaderSize || fileSize < kHeaderSize) return kBadPcx;
  FieldReader f(head);
  if (f.U8(kOffManufacturer) != 0x0A) return kBadPcx;
  h->version = f.U8(kOffVersion);
  if (h->version != 0 && h->version != 2 && h->version != 3 && h->version != 4 && h->version != 5)
    return kBadPcx;
  uint8_t encoding = f.U8(kOffEncoding);
  if (encoding > 1) return kBadPcx;
  h->rle = encoding == 1;
  h->bitsPerPixel = f.U8(kOffBitsPerPixel);
  h->planes = f.U8(kOffPlanes);
  h->bytesPerLine = f.U16(kOffBytesPerLine);
  int32_t xmin = f.U16(kOffXMin), ymin = f.U16(kOffYMin), xmax = f.U16(kOffXMax), ymax = f.U16(kOffYMax);
  int32_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  if (width < 0 || height < 0) return kBadPcx;
  h->width = static_cast<uint32_t>(width);
  h->height = static_cast<uint32_t>(height);
  uint8_t bpp = h->bitsPerPixel, planes = h->planes;
  if (planes == 0 || (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) return kBadPcx;

  h->supported = true;
  if (bpp == 1 && planes == 1) {
    h->layout = Layout::kMono;
    h->reportedBpp = 1;
  } else if (bpp == 1 && planes <= 4) {
    h->layout = Layout::kPlanar;
    h->reportedBpp = 8;
  } else if (bpp == 2 && planes == 1) {
    h->layout = Layout::kCga;
    h->reportedBpp = 8;
  } else if (bpp == 4 && planes == 1) {
    h->layout = Layout::kNibbles;
    h->reportedBpp = 8;
  } else if (bpp == 8 && planes == 1) {
    h->layout = Layout::kIndexed8;
    h->reportedBpp = 8;
  } else if (bpp == 8 && (planes == 3 || planes == 4)) {
    h->layout = Layout::kRgb;  // a fourth plane (alpha) is not kept
    h->reportedBpp = 24;
  } else {
    h->supported = false;
    h->reportedBpp = bpp * planes;
  }

  // Each plane of a row must hold the row's pixels, and the coded data must be able to make them.
  if (h->bytesPerLine == 0) return kBadPcx;
  if (static_cast<uint64_t>(h->width) * bpp > static_cast<uint64_t>(h->bytesPerLine) * 8) return kBadPcx;
  uint64_t lineBytes = static_cast<uint64_t>(h->bytesPerLine) * planes;
  if (!ProductFits(lineBytes, h->height, 1, kMaxDecodeBytes)) return kBadPcx;
  uint64_t needed = lineBytes * h->height;
  uint64_t data = fileSize - kHeaderSize;
  // A run-length byte pair makes at most 63 bytes. Plain rows may be cut short (they are read as
  // far as they go), but not to a sliver of the picture they claim.
  if (h->rle ? needed > data * 32 : needed > data * kCutShortShare) return kBadPcx;
  return kOk;
}

// The palette of a CGA picture. The background is the colour number in the high nibble of the
// header map's first byte; the second colour of the map tells the foreground palette as PC
// Paintbrush IV and later write it: green above blue for green, red and brown (palette 0), else cyan,
// magenta and grey (palette 1); a green or blue above 200 for the bright variant of either.
void CgaPalette(Bytes head, Rgb* palette) {
  uint8_t background = head[kOffColorMap] >> 4;
  uint8_t green = head[kOffColorMap + 4], blue = head[kOffColorMap + 5];
  bool cyan = green <= blue;
  bool bright = green > 200 || blue > 200;
  static constexpr uint8_t kPalette0[3] = {2, 4, 6}, kPalette1[3] = {3, 5, 7};
  palette[0] = kCgaColours[background];
  for (int i = 0; i < 3; ++i) {
    uint8_t c = cyan ? kPalette1[i] : kPalette0[i];
    if (bright) c = static_cast<uint8_t>(c + 8);
    palette[i + 1] = kCgaColours[c];
  }
}

// Decodes the run-length (or plain) data into rows of bytesPerLine * planes bytes, calling
// emit(y, line) for each row. A run may go on from one row into the next. Returns false when the
// data ends before the last row.
template <typename Emit>
bool DecodeRows(Bytes data, const PcxHeader& h, std::vector<uint8_t>& line, Emit emit) {
  const size_t lineBytes = static_cast<size_t>(h.bytesPerLine) * h.planes;
  line.assign(lineBytes, 0);
  size_t p = 0;
  uint8_t pending = 0;
  size_t pendingCount = 0;
  for (uint32_t y = 0; y < h.height; ++y) {
    if (!h.rle) {
      if (data.size() - p < lineBytes) return false;
      std::memcpy(line.data(), data.data() + p, lineBytes);
      p += lineBytes;
      emit(y, line.data());
      continue;
    }
    uint8_t* dst = line.data();
    uint8_t* const dstEnd = dst + lineBytes;
    if (pendingCount > 0) {
      size_t n = pendingCount < lineBytes ? pendingCount : lineBytes;
      std::memset(dst, pending, n);
      dst += n;
      pendingCount -= n;
    }
    const uint8_t* src = data.data() + p;
    const uint8_t* const srcEnd = data.data() + data.size();
    // Photographs are mostly single bytes, coded plainly or as runs of one; those are taken without
    // a branch on their kind.
    while (dst < dstEnd && srcEnd - src >= 2) {
      uint8_t b = src[0];
      bool run = b >= 0xC0;
      uint8_t v = run ? src[1] : b;
      size_t n = run ? (b & 0x3Fu) : 1;
      src += run ? 2 : 1;
      *dst = v;  // a run of 0 writes a byte that the next one replaces
      if (n > 1) {
        size_t room = static_cast<size_t>(dstEnd - dst);
        if (n > room) {  // the run goes on in the next row
          pending = v;
          pendingCount = n - room;
          n = room;
        }
        std::memset(dst + 1, v, n - 1);
      }
      dst += n;
    }
    while (dst < dstEnd) {
      if (src >= srcEnd) return false;
      uint8_t b = *src++;
      if (b < 0xC0) {
        *dst++ = b;
        continue;
      }
      if (src >= srcEnd) return false;
      uint8_t v = *src++;
      size_t n = b & 0x3F, room = static_cast<size_t>(dstEnd - dst);
      if (n > room) {  // the run goes on in the next row
        pending = v;
        pendingCount = n - room;
        n = room;
      }
      if (n <= 8) {
        for (size_t i = 0; i < n; ++i) dst[i] = v;
      } else {
        std::memset(dst, v, n);
      }
      dst += n;
    }
    p = static_cast<size_t>(src - data.data());
    emit(y, line.data());
  }
  return true;
}

}  // namespace

int PcxInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info) {
  PcxHeader h;
  int rc = ParseHeader(head, fileSize, &h);
  if (rc != kOk) return rc;
  info->width = static_cast<int>(h.width);
  info->length = static_cast<int>(h.height);
  info->bpp = h.reportedBpp;
  return kOk;
}

int LoadPcxFromBytes(Bytes file, imgdes* image) {
  PcxHeader h;
  int rc = ParseHeader(file, file.size(), &h);
  if (rc != kOk) return rc;
  if (!h.supported) return kBadDepth;
  FilePixels kind = h.layout == Layout::kMono ? FilePixels::kOneBit
                    : h.layout == Layout::kRgb ? FilePixels::kTrueColour
                                               : FilePixels::kIndexed;
  rc = CheckLoadTarget(image, h.width, h.height, kind);
  if (rc != kOk) return rc;

  Bytes data = file.subspan(kHeaderSize);
  Rgb palette[256];
  int colours = 0;
  switch (h.layout) {
    case Layout::kMono:
      palette[0] = {0, 0, 0};
      palette[1] = {255, 255, 255};
      colours = 2;
      break;
    case Layout::kCga:
      CgaPalette(file, palette);
      colours = 4;
      break;
    case Layout::kPlanar:
    case Layout::kNibbles:
      colours = h.layout == Layout::kPlanar ? 1 << h.planes : 16;
      for (int i = 0; i < 16; ++i) {
        const uint8_t* e = file.data() + kOffColorMap + 3 * i;
        palette[i] = {e[0], e[1], e[2]};
      }
      break;
    case Layout::kIndexed8: {
      colours = 256;
      bool block = file.size() >= kHeaderSize + kVgaPaletteBlock &&
                   file[file.size() - kVgaPaletteBlock] == kVgaPaletteMark;
      if (block) {
        const uint8_t* e = file.data() + file.size() - kVgaPaletteBlock + 1;
        for (int i = 0; i < 256; ++i, e += 3) palette[i] = {e[0], e[1], e[2]};
        data = data.first(data.size() - kVgaPaletteBlock);
      } else {
        for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                                    static_cast<uint8_t>(i)};
      }
      break;
    }
    case Layout::kRgb:
      break;
  }
  if (h.layout == Layout::kRgb)
    SetTrueColour(image);
  else
    SetPalette(image, palette, colours);

  const uint32_t width = h.width, bpl = h.bytesPerLine;
  // Rows that a file cut short does not reach stay at 0.
  std::memset(image->ibuff, 0, image->bytesPerRow * static_cast<size_t>(image->length));
  std::vector<uint8_t> line, indices(width);
  bool complete = DecodeRows(data, h, line, [&](uint32_t y, const uint8_t* in) {
    int row = static_cast<int>(y);
    uint8_t* out = image->Row(row);
    switch (h.layout) {
      case Layout::kMono:
        StoreBitRow(image, row, in);
        break;
      case Layout::kIndexed8:
        std::memcpy(out, in, width);
        break;
      case Layout::kNibbles:
        for (uint32_t x = 0; x < width; ++x) out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        break;
      case Layout::kCga:
        for (uint32_t x = 0; x < width; ++x) out[x] = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        break;
      case Layout::kPlanar:
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t v = 0;
          for (unsigned plane = 0; plane < h.planes; ++plane)
            v |= static_cast<uint8_t>(((in[plane * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << plane);
          out[x] = v;
        }
        break;
      case Layout::kRgb: {
        const uint8_t *r = in, *g = in + bpl, *b = in + 2 * bpl;
        for (uint32_t x = 0; x < width; ++x, out += 3) {
          out[0] = r[x];
          out[1] = g[x];
          out[2] = b[x];
        }
        break;
      }
    }
  });
  return complete ? kOk : kCutShort;  // the data end before the picture does
}

namespace {

// Codes one plane row: runs of up to 63 equal bytes as a count byte (0xC0 + n) and the byte; a single
// byte below 0xC0 stands for itself. `out` has room for 2n bytes; returns the bytes written.
size_t EncodeLine(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
    uint8_t v = in[i];
    size_t end = i + 1, limit = n - i < 63 ? n : i + 63;
    while (end < limit && in[end] == v) ++end;
    size_t run = end - i;
    if (run > 1 || v >= 0xC0) *o++ = static_cast<uint8_t>(0xC0 | run);
    *o++ = v;
    i = end;
  }
  return static_cast<size_t>(o - out);
}

int CheckWritable(const imgdes& image) {
  const int bpp = image.bpp;
  if (bpp != 1 && bpp != 8) return kBadDepth;
  // A 1-bit file has no palette: it is black and white. A 1-bit picture of two colours is not
  // taken in 1 bit (a conversion writes it with an 8-bit palette instead).
  auto grey = [](const Rgb& c) { return c.r == c.g && c.g == c.b; };
  if (bpp == 1 && !(grey(image.palette[0]) && grey(image.palette[1]))) return kBadDepth;
  if (!image.ibuff || image.width <= 0 || image.length <= 0) return kBadSize;
  if (image.width > 0xFFFF || image.length > 0xFFFF) return kBadSize;
  return kOk;
}

void WritePcx(const imgdes& image, ByteOut& out) {
  const int bpp = image.bpp;
  const size_t rowBytes = RowBytes(image.width, bpp);
  const size_t bytesPerLine = (rowBytes + 1) & ~static_cast<size_t>(1);  // even, as the format asks

  std::vector<uint8_t> head;
  Put8(head, 0x0A);                                         // manufacturer
  Put8(head, 5);                                            // version
  Put8(head, 1);                                            // encoding: run-length
  Put8(head, static_cast<uint32_t>(bpp));                   // bits per pixel
  Put16(head, 0);                                           // xmin
  Put16(head, 0);                                           // ymin
  Put16(head, static_cast<uint32_t>(image.width - 1));      // xmax
  Put16(head, static_cast<uint32_t>(image.length - 1));     // ymax
  Put16(head, 72);                                          // horizontal dpi
  Put16(head, 72);                                          // vertical dpi
  // Readers show a 1-bit file in black (0) and white (1), so a picture whose first colour is the
  // lighter one is written with its bits inverted.
  auto light = [](const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
  const bool invert = bpp == 1 && light(image.palette[0]) > light(image.palette[1]);
  for (int i = 0; i < 16; ++i) {                            // 16-colour map
    Rgb c = image.palette[i];
    if (bpp == 1) c = i == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    Put8(head, c.r);
    Put8(head, c.g);
    Put8(head, c.b);
  }
  Put8(head, 0);                                            // reserved
  Put8(head, 1);                                            // planes
  Put16(head, static_cast<uint32_t>(bytesPerLine));         // bytes per line
  Put16(head, 1);                                           // palette info: colour
  Put16(head, 0);                                           // horizontal screen size
  Put16(head, 0);                                           // vertical screen size
  head.resize(kHeaderSize, 0);                              // filler
  out.Put(head);

  std::vector<uint8_t> line(bytesPerLine, 0), coded(2 * bytesPerLine);
  for (int y = 0; y < image.length; ++y) {
    std::memcpy(line.data(), image.Row(y), rowBytes);
    if (invert)
      for (size_t i = 0; i < rowBytes; ++i) line[i] = static_cast<uint8_t>(~line[i]);
    if (bpp == 1 && (image.width & 7))
      line[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (image.width & 7));
    out.Put({coded.data(), EncodeLine(line.data(), bytesPerLine, coded.data())});
  }
  if (bpp == 8) {
    uint8_t* block = out.Grab(kVgaPaletteBlock);
    *block++ = kVgaPaletteMark;
    for (int i = 0; i < 256; ++i) {
      const Rgb& c = image.palette[i];
      *block++ = c.r;
      *block++ = c.g;
      *block++ = c.b;
    }
  }
}

}  // namespace

int EncodePcx(const imgdes& image, std::vector<uint8_t>* out) {
  return EncodeToVector(image, out, CheckWritable, WritePcx);
}

int pcxinfo(const char* name, FileInfo* info) { return InfoFromFile(name, info, PcxInfoFromBytes); }

int loadpcx(const char* name, imgdes* image) { return LoadFromFile(name, image, LoadPcxFromBytes); }

int savepcx(const char* name, imgdes* image) {
  return SaveToFile(name, image, CheckWritable, WritePcx);
}

}  // namespace velk::kit
