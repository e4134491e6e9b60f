// TGA (Truevision Targa).
//
// Read: image types 1 and 9 (colour-mapped, 8-bit indices, 15/16/24/32-bit map entries), 2 and 10
// (true colour, 15/16/24/32 bits), 3 and 11 (grey, 8 bits, or 16 with an alpha byte); plain or
// run-length coded; any of the four origins. The alpha of 32-bit pixels and of a colour map's
// 32-bit entries (a file whose alpha is 0 everywhere is opaque), of 16-bit grey pixels and, where
// the descriptor gives it, the attribute bit of 16-bit colour pixels is kept as the picture's alpha
// plane.
// Written: type 2, uncompressed, rows from the bottom: 24 bits, or 32 with 8 alpha bits for a
// picture with transparency.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kit/alpha.h"
#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/kitfile.h"
#include "kit/memory_codecs.h"
#include "kit/own_codec_files.h"
#include "kit/pixelrows.h"

namespace velk::kit {
namespace {

// The 18-byte header.
constexpr size_t kHeaderSize = 18;
constexpr size_t kOffIdLength = 0;       // u8: bytes of the image ID that follows the header
constexpr size_t kOffColorMapType = 1;   // u8: 0 none, 1 present
constexpr size_t kOffImageType = 2;      // u8
constexpr size_t kOffMapFirst = 3;       // u16: index of the first map entry
constexpr size_t kOffMapLength = 5;      // u16: number of map entries
constexpr size_t kOffMapEntryBits = 7;   // u8: 15, 16, 24 or 32
constexpr size_t kOffWidth = 12;         // u16
constexpr size_t kOffHeight = 14;        // u16
constexpr size_t kOffPixelDepth = 16;    // u8
constexpr size_t kOffDescriptor = 17;    // u8: bits 0-3 attribute bits, 4 right-to-left, 5 top-down

constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopDown = 0x20;

struct TgaHeader {
  uint8_t imageType = 0;
  bool rle = false;
  bool mapped = false;
  bool grey = false;
  uint32_t mapFirst = 0, mapLength = 0, mapEntryBytes = 0;
  uint32_t width = 0, height = 0;
  uint8_t pixelDepth = 0;
  uint32_t pixelBytes = 0;
  bool rightToLeft = false, topDown = false;
  uint8_t attributeBits = 0;
  uint64_t mapOffset = 0;
  uint64_t dataOffset = 0;
};

// A file cut short is read when it holds at least 1 / kCutShortShare of the pixels it claims.
constexpr uint64_t kCutShortShare = 16;

int ParseHeader(Bytes head, uint64_t fileSize, TgaHeader* h) {
  if (head.size() < kHeaderSize || fileSize < kHeaderSize) return kBadTga;
  FieldReader f(head);
  uint8_t idLength = f.U8(kOffIdLength);
  uint8_t mapType = f.U8(kOffColorMapType);
  h->imageType = f.U8(kOffImageType);
  h->mapFirst = f.U16(kOffMapFirst);
  h->mapLength = f.U16(kOffMapLength);
  uint8_t mapBits = f.U8(kOffMapEntryBits);
  h->width = f.U16(kOffWidth);
  h->height = f.U16(kOffHeight);
  h->pixelDepth = f.U8(kOffPixelDepth);
  uint8_t descriptor = f.U8(kOffDescriptor);
  h->rightToLeft = (descriptor & kRightToLeft) != 0;
  h->topDown = (descriptor & kTopDown) != 0;
  h->attributeBits = descriptor & 0x0F;

  if (mapType > 1) return kBadTga;
  switch (h->imageType) {
    case 1: case 9:
      h->mapped = true;
      if (mapType != 1 || h->pixelDepth != 8 || h->mapLength == 0) return kBadTga;
      if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kBadTga;
      break;
    case 2: case 10:
      if (h->pixelDepth != 15 && h->pixelDepth != 16 && h->pixelDepth != 24 && h->pixelDepth != 32)
        return kBadTga;
      break;
    case 3: case 11:
      h->grey = true;
      if (h->pixelDepth != 8 && h->pixelDepth != 16) return kBadTga;
      break;
    default:
      return kBadTga;  // no image data, or a type the kit does not read
  }
  h->rle = h->imageType >= 9;
  h->pixelBytes = (h->pixelDepth + 7u) / 8;
  h->mapEntryBytes = mapType == 1 ? (mapBits + 7u) / 8 : 0;

  // The image ID, then the colour map (skipped when the pixels do not use it), then the pixels.
  h->mapOffset = kHeaderSize + idLength;
  h->dataOffset = h->mapOffset + static_cast<uint64_t>(h->mapEntryBytes) * h->mapLength;
  if (h->dataOffset > fileSize) return kBadTga;
  if (h->width == 0 || h->height == 0) return kOk;
  uint64_t pixels = static_cast<uint64_t>(h->width) * h->height;
  uint64_t data = fileSize - h->dataOffset;
  if (h->rle) {
    // A packet of 1 + pixelBytes bytes makes at most 128 pixels.
    if (pixels > data / (1 + h->pixelBytes) * 128 + 128) return kBadTga;
  } else if (pixels * h->pixelBytes > data * kCutShortShare) {
    // Plain pixels may be cut short (they are read as far as they go), but not to a sliver of the
    // picture they claim.
    return kBadTga;
  }
  return kOk;
}

Rgb FivesToRgb(uint16_t v) {
  return {ScaleChannel((v >> 10) & 31, 5), ScaleChannel((v >> 5) & 31, 5), ScaleChannel(v & 31, 5)};
}

// Converts one row of stored pixels (left to right as stored) into the image row.
void ConvertRow(const TgaHeader& h, const uint8_t* in, uint8_t* out) {
  const uint32_t width = h.width;
  if (h.mapped || (h.grey && h.pixelDepth == 8)) {
    if (!h.rightToLeft) {
      std::memcpy(out, in, width);
    } else {
      for (uint32_t x = 0; x < width; ++x) out[width - 1 - x] = in[x];
    }
    return;
  }
  if (!h.rightToLeft && h.pixelBytes == 3) return SwapRedBlue(in, out, width);
  if (!h.rightToLeft && h.pixelBytes == 4) return QuadsToRgb(in, out, width);
  ptrdiff_t step = 3;
  if (h.rightToLeft) {
    out += 3 * (width - 1);
    step = -3;
  }
  switch (h.pixelBytes) {
    case 2:
      for (uint32_t x = 0; x < width; ++x, in += 2, out += step) {
        if (h.grey) {
          out[0] = out[1] = out[2] = in[0];  // grey, then alpha
        } else {
          Rgb c = FivesToRgb(Le16(in));
          out[0] = c.r;
          out[1] = c.g;
          out[2] = c.b;
        }
      }
      break;
    case 3:
      for (uint32_t x = 0; x < width; ++x, in += 3, out += step) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x, in += 4, out += step) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
  }
}

// Whether the pixels carry alpha: 32-bit colour, 16-bit grey, 16-bit colour whose descriptor
// gives it its attribute bit.
bool HasAlpha(const TgaHeader& h) {
  if (h.mapped) return false;
  if (h.pixelDepth == 32) return true;
  if (h.pixelDepth == 16) return h.grey || h.attributeBits == 1;
  return false;
}

// The alpha of one row of stored pixels into the image's alpha row.
void AlphaRow(const TgaHeader& h, const uint8_t* in, uint8_t* out) {
  const uint32_t width = h.width;
  for (uint32_t x = 0; x < width; ++x, in += h.pixelBytes) {
    const uint8_t a = h.pixelBytes == 4 ? in[3] : h.grey ? in[1] : (in[1] & 0x80) ? 255 : 0;
    out[h.rightToLeft ? width - 1 - x : x] = a;
  }
}

// Run-length packets into rows of stored pixels; a packet may run on into the next row but not past
// the last pixel of the picture.
class RleRows {
 public:
  RleRows(Bytes data, uint32_t pixelBytes) : data_(data), pixelBytes_(pixelBytes) {}

  bool Next(uint8_t* row, uint32_t width) {
    uint32_t x = 0;
    while (x < width) {
      if (left_ == 0) {
        if (p_ >= data_.size()) return Stop();
        uint8_t b = data_[p_++];
        left_ = (b & 0x7Fu) + 1;
        repeat_ = (b & 0x80) != 0;
        if (repeat_) {
          if (data_.size() - p_ < pixelBytes_) return Stop();
          std::memcpy(value_, data_.data() + p_, pixelBytes_);
          p_ += pixelBytes_;
        }
      }
      uint32_t n = left_ < width - x ? left_ : width - x;
      uint8_t* out = row + static_cast<size_t>(x) * pixelBytes_;
      if (repeat_) {
        for (uint32_t i = 0; i < n; ++i, out += pixelBytes_) std::memcpy(out, value_, pixelBytes_);
      } else {
        size_t bytes = static_cast<size_t>(n) * pixelBytes_;
        if (data_.size() - p_ < bytes) return Stop();
        std::memcpy(out, data_.data() + p_, bytes);
        p_ += bytes;
      }
      x += n;
      left_ -= n;
    }
    return true;
  }
  bool Overrun() const { return left_ != 0; }  // a packet still open after the last row
  bool RanOut() const { return ranOut_; }       // Next failed because the data ended

 private:
  bool Stop() {
    ranOut_ = true;
    return false;
  }
  Bytes data_;
  uint32_t pixelBytes_;
  bool ranOut_ = false;
  size_t p_ = 0;
  uint32_t left_ = 0;
  bool repeat_ = false;
  uint8_t value_[4] = {0, 0, 0, 0};
};

}  // namespace

int TgaInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info) {
  TgaHeader h;
  int rc = ParseHeader(head, fileSize, &h);
  if (rc != kOk) return rc;
  info->width = static_cast<int>(h.width);
  info->length = static_cast<int>(h.height);
  info->bpp = h.pixelDepth == 8 ? 8 : 24;
  return kOk;
}

int LoadTgaFromBytes(Bytes file, imgdes* image) {
  TgaHeader h;
  int rc = ParseHeader(file, file.size(), &h);
  if (rc != kOk) return rc;
  FilePixels kind = h.pixelDepth == 8 ? FilePixels::kIndexed : FilePixels::kTrueColour;
  rc = CheckLoadTarget(image, h.width, h.height, kind);
  if (rc != kOk) return rc;

  // The alpha of a colour map of 32-bit entries, by index (255 past the map).
  uint8_t mapAlpha[256];
  std::fill(std::begin(mapAlpha), std::end(mapAlpha), uint8_t{255});
  const bool mapHasAlpha = h.mapped && h.mapEntryBytes == 4;
  if (h.mapped) {
    Rgb palette[256];
    uint32_t end = h.mapFirst + h.mapLength;
    if (end > 256) end = 256;
    const uint8_t* e = file.data() + h.mapOffset;
    for (uint32_t i = 0; i < 256; ++i) palette[i] = {};
    for (uint32_t i = h.mapFirst; i < end; ++i, e += h.mapEntryBytes) {
      if (h.mapEntryBytes == 2)
        palette[i] = FivesToRgb(Le16(e));
      else
        palette[i] = {e[2], e[1], e[0]};
      if (mapHasAlpha) mapAlpha[i] = e[3];
    }
    SetPalette(image, palette, static_cast<int>(end));
  } else if (h.grey && h.pixelDepth == 8) {
    SetGreyPalette(image);
  } else {
    SetTrueColour(image);
  }

  Bytes data = file.subspan(h.dataOffset);
  const size_t storedRow = static_cast<size_t>(h.width) * h.pixelBytes;
  std::vector<uint8_t> row;
  RleRows rle(data, h.pixelBytes);
  if (h.rle) row.resize(storedRow);
  // Rows that a file cut short does not reach stay at 0; a row cut in the middle is not shown.
  std::memset(image->ibuff, 0, image->bytesPerRow * static_cast<size_t>(image->length));
  // A file whose alpha is 0 everywhere left it unused: it is opaque.
  AlphaRows alpha(image, true);
  std::vector<uint8_t> alphaRow(HasAlpha(h) || mapHasAlpha ? h.width : 0);
  for (uint32_t r = 0; r < h.height; ++r) {
    const uint8_t* in;
    if (h.rle) {
      if (!rle.Next(row.data(), h.width)) {
        alpha.Finish();
        return rle.RanOut() ? kCutShort : kBadTga;
      }
      in = row.data();
    } else {
      if (data.size() / storedRow <= r) {
        alpha.Finish();
        return kCutShort;
      }
      in = data.data() + r * storedRow;
    }
    int y = static_cast<int>(h.topDown ? r : h.height - 1 - r);
    if (!h.mapped && h.pixelBytes == 4 && !h.rightToLeft) {
      // The colours, and whether the alpha is that of the rows before, in one pass.
      const int before = alpha.Uniform();
      const bool same = QuadsToRgbFourthBytesAre(in, image->Row(y), h.width, static_cast<uint8_t>(before < 0 ? 255 : before));
      if ((!same || before < 0) && !alpha.PutFourthBytes(y, in)) return kNoMemory;
      continue;
    }
    ConvertRow(h, in, image->Row(y));
    if (!alphaRow.empty()) {
      if (mapHasAlpha) {
        const uint8_t* indices = image->Row(y);
        for (uint32_t x = 0; x < h.width; ++x) alphaRow[x] = mapAlpha[indices[x]];
      } else {
        AlphaRow(h, in, alphaRow.data());
      }
      if (!alpha.Put(y, alphaRow.data())) return kNoMemory;
    }
  }
  alpha.Finish();
  if (h.rle && rle.Overrun()) return kBadTga;
  return kOk;
}

namespace {

int CheckWritable(const imgdes& image) {
  if (image.bpp != 24) return kBadDepth;
  if (!image.ibuff || image.width <= 0 || image.length <= 0) return kBadSize;
  if (image.width > 0xFFFF || image.length > 0xFFFF) return kBadSize;
  return kOk;
}

void WriteTga(const imgdes& image, ByteOut& out) {
  const size_t width = static_cast<size_t>(image.width), height = static_cast<size_t>(image.length);
  std::vector<uint8_t> head;
  Put8(head, 0);                                        // image ID length
  Put8(head, 0);                                        // colour map type: none
  Put8(head, 2);                                        // image type: true colour, uncompressed
  Put16(head, 0);                                       // first colour map entry
  Put16(head, 0);                                       // colour map length
  Put8(head, 0);                                        // colour map entry size
  Put16(head, 0);                                       // x origin
  Put16(head, 0);                                       // y origin
  Put16(head, static_cast<uint32_t>(width));            // width
  Put16(head, static_cast<uint32_t>(height));           // height
  Put8(head, image.alpha ? 32 : 24);                    // bits per pixel
  Put8(head, image.alpha ? 8 : 0);                      // descriptor: bottom-left origin, alpha bits
  out.Put(head);
  for (size_t r = 0; r < height; ++r) {
    const int y = static_cast<int>(height - 1 - r);
    if (!image.alpha) {
      SwapRedBlue(image.Row(y), out.Grab(3 * width), width);
      continue;
    }
    const uint8_t* in = image.Row(y);
    const uint8_t* alpha = image.AlphaRow(y);
    uint8_t* o = out.Grab(4 * width);
    for (size_t x = 0; x < width; ++x, in += 3, o += 4) o[0] = in[2], o[1] = in[1], o[2] = in[0], o[3] = alpha[x];
  }
}

}  // namespace

int EncodeTga(const imgdes& image, std::vector<uint8_t>* out) {
  return EncodeToVector(image, out, CheckWritable, WriteTga);
}

int tgainfo(const char* name, FileInfo* info) { return InfoFromFile(name, info, TgaInfoFromBytes); }

int loadtga(const char* name, imgdes* image) { return LoadFromFile(name, image, LoadTgaFromBytes); }

int savetga(const char* name, imgdes* image, int /*compression: the kit writes uncompressed pixels*/) {
  return SaveToFile(name, image, CheckWritable, WriteTga);
}

}  // namespace velk::kit
