// BMP: Windows and OS/2 device-independent bitmaps.
//
// Read: the 14-byte file header and an information header of 12 (OS/2 1.x core), 16 or 64 (OS/2
// 2.x), 40, 52, 56, 108 or 124 bytes (Windows); 1, 2, 4 and 8 bits with a palette, 16 and 32 bits with
// default or explicit channel masks, 24 bits; rows bottom-up or top-down; RLE8 and RLE4.
// Written: uncompressed, 40-byte information header, 1, 8 or 24 bits.
#include <algorithm>
#include <bit>
#include <cstring>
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

// File header (14 bytes).
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kOffType = 0;        // "BM"
constexpr size_t kOffDataOffset = 10; // u32: where the pixel rows start
constexpr size_t kOffHeaderSize = 14; // u32: size of the information header that follows

// Information header, at offset 14. Core (12 bytes): u16 width, u16 height, u16 planes, u16 bits.
// Others: s32 width, s32 height (negative: top-down), u16 planes, u16 bits, u32 compression,
// u32 image size, s32 x and y resolution, u32 colours used, u32 colours important, then (52 bytes
// and more) u32 red, green, blue masks and (56 and more) the alpha mask.
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kOs2Header = 64;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;
};

struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = kRgb;
  Channel red, green, blue;
  Channel alpha;              // mask 0: no alpha
  uint64_t paletteOffset = 0;
  uint32_t paletteEntrySize = 4;
  uint32_t paletteCount = 0;  // entries to read (at most 256)
  bool tooLarge = false;      // a dimension does not fit the kit's 16-bit sizes
  bool cutShort = false;      // the file ends before its last row
  uint64_t stride = 0;        // bytes of one stored row, padded to 4
};

bool MakeChannel(uint32_t mask, Channel* channel) {
  channel->mask = mask;
  if (mask == 0) return true;
  channel->shift = static_cast<unsigned>(std::countr_zero(mask));
  uint32_t bits = mask >> channel->shift;
  if ((bits & (bits + 1)) != 0) return false;  // the bits of a channel must be contiguous
  channel->bits = static_cast<unsigned>(std::popcount(bits));
  return true;
}

// Parses and checks the headers against the file's size. Needs the first bytes of the file up to
// the end of the information header and the masks.
// A file cut short is read when it holds at least 1 / kCutShortShare of the rows it claims.
constexpr uint64_t kCutShortShare = 16;

int ParseHeader(Bytes head, uint64_t fileSize, BmpHeader* h) {
  FieldReader f(head);
  if (head.size() < kFileHeaderSize + 4 || f.U8(kOffType) != 'B' || f.U8(kOffType + 1) != 'M')
    return kBadBmp;
  h->dataOffset = f.U32(kOffDataOffset);
  h->headerSize = f.U32(kOffHeaderSize);
  uint32_t hs = h->headerSize;
  if (hs != kCoreHeader && hs != 16 && hs != kInfoHeader && hs != 52 && hs != 56 && hs != kOs2Header &&
      hs != 108 && hs != 124)
    return kBadBmp;
  if (kFileHeaderSize + hs > fileSize || kFileHeaderSize + hs > head.size()) return kBadBmp;

  int64_t width, height;
  uint32_t colorsUsed = 0;
  const size_t at = kFileHeaderSize;
  if (hs == kCoreHeader) {
    width = f.U16(at + 4);                          // width
    height = f.U16(at + 6);                         // height
    h->bitCount = f.U16(at + 10);                   // bits per pixel
    h->paletteEntrySize = 3;                        // blue, green, red
  } else {
    width = f.S32(at + 4);                          // width
    height = f.S32(at + 8);                         // height; negative for top-down rows
    h->bitCount = f.U16(at + 14);                   // bits per pixel
    h->compression = hs >= 20 ? f.U32(at + 16) : kRgb;
    colorsUsed = hs >= 36 ? f.U32(at + 32) : 0;     // colours used
    h->paletteEntrySize = 4;                        // blue, green, red, reserved
  }
  if (!f.ok()) return kBadBmp;
  if (width < 0 || height == INT32_MIN) return kBadBmp;
  if (height < 0) {
    h->topDown = true;
    height = -height;
  }
  switch (h->bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 64: break;
    default: return kBadBmp;
  }

  // Compression, and where the channel masks come from.
  uint64_t afterHeader = kFileHeaderSize + hs;
  uint32_t masks[3] = {0, 0, 0};
  uint32_t alphaMask = 0;
  switch (h->compression) {
    case kRgb:
      if (h->bitCount == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      // The fourth byte of a 32-bit pixel is taken for alpha (a file that leaves it 0 is opaque).
      if (h->bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, alphaMask = 0xFF000000;
      break;
    case kRle8:
      if (h->bitCount != 8 || h->topDown) return kBadBmp;
      break;
    case kRle4:
      if (h->bitCount != 4 || h->topDown) return kBadBmp;
      break;
    case kBitfields:
    case kAlphaBitfields: {
      // In an OS/2 2.x header the same numbers mean Huffman 1D and RLE24, which the kit does not read.
      if (hs == kOs2Header || (h->bitCount != 16 && h->bitCount != 32)) return kBadBmp;
      size_t maskAt;
      if (hs == kInfoHeader) {
        maskAt = afterHeader;
        afterHeader += h->compression == kBitfields ? 12 : 16;
        if (afterHeader > fileSize || afterHeader > head.size()) return kBadBmp;
      } else if (hs >= 52) {
        maskAt = at + 40;
      } else {
        return kBadBmp;
      }
      for (int i = 0; i < 3; ++i) masks[i] = f.U32(maskAt + 4 * static_cast<size_t>(i));
      if (!f.ok() || (masks[0] | masks[1] | masks[2]) == 0) return kBadBmp;
      // The alpha mask follows the colour masks: after them in a 40-byte header with four masks,
      // in the header from 56 bytes on.
      if ((hs == kInfoHeader && h->compression == kAlphaBitfields) || hs >= 56) alphaMask = f.U32(maskAt + 12);
      if (!f.ok()) return kBadBmp;
      break;
    }
    default:
      return kBadBmp;  // embedded JPEG or PNG, CMYK, and the like
  }
  if (!MakeChannel(masks[0], &h->red) || !MakeChannel(masks[1], &h->green) ||
      !MakeChannel(masks[2], &h->blue))
    return kBadBmp;
  // An alpha mask that is not one run of bits, overlaps a colour or lies beyond the pixel is not
  // alpha: the picture is opaque.
  const uint64_t pixelBits = h->bitCount >= 32 ? 0xFFFFFFFFull : (1ull << h->bitCount) - 1;
  const bool alphaFits = h->bitCount >= 16 && alphaMask != 0 && (alphaMask & (masks[0] | masks[1] | masks[2])) == 0 &&
                         (alphaMask & ~pixelBits) == 0;
  if (!alphaFits || !MakeChannel(alphaMask, &h->alpha)) h->alpha = Channel{};

  // The palette lies between the headers and the pixel rows.
  h->paletteOffset = afterHeader;
  if (h->dataOffset < afterHeader || h->dataOffset > fileSize) return kBadBmp;
  if (h->bitCount <= 8) {
    uint32_t maxColors = 1u << h->bitCount;
    uint64_t room = (h->dataOffset - afterHeader) / h->paletteEntrySize;
    uint64_t count = colorsUsed == 0 ? maxColors : colorsUsed;
    if (count > maxColors) {
      // An oversized palette is read as far as the pixels can use it, but it must be there.
      if (count > room) return kBadBmp;
      count = maxColors;
    }
    // An OS/2 file may store fewer entries than its depth allows; the pixel offset says how many.
    if (count > room) count = room;
    if (count == 0) return kBadBmp;
    h->paletteCount = static_cast<uint32_t>(count);
  }

  if (width > 0xFFFF || height > 0xFFFF) {
    h->tooLarge = true;
    return kOk;
  }
  h->width = static_cast<uint32_t>(width);
  h->height = static_cast<uint32_t>(height);
  h->stride = ((static_cast<uint64_t>(h->width) * h->bitCount + 31) / 32) * 4;
  uint64_t available = fileSize - h->dataOffset;
  if (h->width == 0 || h->height == 0) return kOk;
  if (h->compression == kRle8 || h->compression == kRle4) {
    if (available < 2) return kBadBmp;
  } else {
    uint64_t lastRow = (static_cast<uint64_t>(h->width) * h->bitCount + 7) / 8;
    uint64_t needed = (h->height - 1) * h->stride + lastRow;
    // Rows cut short are read as far as they go, but not from a sliver of the picture they claim.
    if (needed > available) {
      if (needed > available * kCutShortShare) return kBadBmp;
      h->cutShort = true;
    }
  }
  return kOk;
}

FilePixels KindOf(const BmpHeader& h) {
  if (h.bitCount == 1) return FilePixels::kOneBit;
  return h.bitCount <= 8 ? FilePixels::kIndexed : FilePixels::kTrueColour;
}

// Run-length rows, 8 or 4 bits a pixel, into an 8-bit image. Rows are stored bottom-up; pixels that
// the data skips (delta codes, early ends) keep palette index 0. Pixels that a row codes beyond the
// picture's width are dropped (encoders that code each row up to its 4-byte padding write them);
// data that would write above the last row, or a delta that moves outside the picture, is refused.
int DecodeRle(Bytes data, const BmpHeader& h, imgdes* image) {
  const bool four = h.compression == kRle4;
  const uint32_t width = h.width, height = h.height;
  for (uint32_t y = 0; y < height; ++y) std::memset(image->Row(static_cast<int>(y)), 0, width);
  size_t p = 0;
  uint32_t x = 0, y = 0;  // y counts stored rows, from the bottom
  auto row = [&](uint32_t r) { return image->Row(static_cast<int>(height - 1 - r)); };
  while (p + 1 < data.size()) {
    uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {  // a run of `count` pixels
      if (y >= height) return kBadBmpData;
      const uint32_t kept = std::min<uint32_t>(count, width - x);
      uint8_t* out = row(y) + x;
      if (four) {
        uint8_t hi = value >> 4, lo = value & 0x0F;
        for (unsigned i = 0; i < kept; ++i) out[i] = (i & 1) ? lo : hi;
      } else {
        std::memset(out, value, kept);
      }
      x += kept;
      continue;
    }
    switch (value) {
      case 0:  // end of row
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return kOk;
      case 2: {  // move right and up
        if (p + 1 >= data.size()) return kBadBmpData;
        x += data[p];
        y += data[p + 1];
        p += 2;
        if (x > width || y > height) return kBadBmpData;
        break;
      }
      default: {  // `value` pixels stored as they are, padded to a 16-bit boundary
        size_t bytes = four ? (value + 1u) / 2 : value;
        size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
        if (y >= height || bytes > data.size() - p) return kBadBmpData;
        const uint32_t kept = std::min<uint32_t>(value, width - x);
        uint8_t* out = row(y) + x;
        const uint8_t* in = data.data() + p;
        if (four) {
          for (unsigned i = 0; i < kept; ++i) out[i] = (i & 1) ? (in[i >> 1] & 0x0F) : (in[i >> 1] >> 4);
        } else {
          std::memcpy(out, in, kept);
        }
        x += kept;
        p += padded < data.size() - p ? padded : data.size() - p;
        break;
      }
    }
    if (y > height) return kBadBmpData;
  }
  return kOk;  // data that ends without an end-of-picture code leaves the rest at index 0
}

// One stored row of 16- or 32-bit pixels with channel masks into R, G, B.
void ConvertMaskedRow(const uint8_t* in, uint8_t* out, const BmpHeader& h) {
  const uint32_t width = h.width;
  if (h.bitCount == 32 && h.red.mask == 0xFF0000 && h.green.mask == 0xFF00 && h.blue.mask == 0xFF) {
    QuadsToRgb(in, out, width);
    return;
  }
  const Channel* channels[3] = {&h.red, &h.green, &h.blue};
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t v = h.bitCount == 16 ? Le16(in) : Le32(in);
    in += h.bitCount / 8;
    for (int c = 0; c < 3; ++c) {
      const Channel& ch = *channels[c];
      *out++ = ScaleChannel((v & ch.mask) >> ch.shift, ch.bits);
    }
  }
}

// The alpha of one stored row of 16- or 32-bit pixels.
void AlphaOfRow(const uint8_t* in, uint8_t* out, const BmpHeader& h) {
  if (h.bitCount == 32 && h.alpha.mask == 0xFF000000) {
    for (uint32_t x = 0; x < h.width; ++x) out[x] = in[4 * x + 3];
    return;
  }
  for (uint32_t x = 0; x < h.width; ++x, in += h.bitCount / 8) {
    uint32_t v = h.bitCount == 16 ? Le16(in) : Le32(in);
    out[x] = ScaleChannel((v & h.alpha.mask) >> h.alpha.shift, h.alpha.bits);
  }
}

void ExpandIndices(const uint8_t* in, uint8_t* out, uint32_t width, unsigned bits) {
  const unsigned perByte = 8 / bits;
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (uint32_t x = 0; x < width; ++x) {
    unsigned slot = x % perByte;
    out[x] = (in[x / perByte] >> (8 - bits * (slot + 1))) & mask;
  }
}

}  // namespace

int BmpHoldingDepth(int reportedBpp) {
  switch (reportedBpp) {
    case 1: return 1;
    case 2: case 4: case 8: return 8;
    case 16: case 24: case 32: return 24;
    default: return 0;
  }
}

int BmpInfoFromBytes(Bytes head, uint64_t fileSize, FileInfo* info) {
  BmpHeader h;
  int rc = ParseHeader(head, fileSize, &h);
  if (rc != kOk) return rc;
  info->width = static_cast<int>(h.width);   // 0 when the picture is too large to hold
  info->length = static_cast<int>(h.height);
  info->bpp = h.bitCount;
  return kOk;
}

int LoadBmpFromBytes(Bytes file, imgdes* image) {
  BmpHeader h;
  int rc = ParseHeader(file, file.size(), &h);
  if (rc != kOk) return rc;
  if (h.tooLarge) return kBadSize;
  if (h.bitCount == 64) return kBadDepth;
  rc = CheckLoadTarget(image, h.width, h.height, KindOf(h));
  if (rc != kOk) return rc;

  if (h.bitCount <= 8) {
    Rgb palette[256];
    const uint8_t* p = file.data() + h.paletteOffset;
    for (uint32_t i = 0; i < h.paletteCount; ++i, p += h.paletteEntrySize) palette[i] = {p[2], p[1], p[0]};
    SetPalette(image, palette, static_cast<int>(h.paletteCount));
  } else {
    SetTrueColour(image);
  }

  Bytes data = file.subspan(h.dataOffset);
  if (h.compression == kRle8 || h.compression == kRle4) return DecodeRle(data, h, image);

  std::vector<uint8_t> scratch;
  if (h.bitCount == 2 || h.bitCount == 4 || (h.bitCount == 1 && image->bpp == 8)) scratch.resize(h.width);
  if (h.cutShort) std::memset(image->ibuff, 0, image->bytesPerRow * static_cast<size_t>(image->length));
  // A file whose alpha is 0 everywhere left it unused: it is opaque, as viewers show it.
  AlphaRows alpha(image, true);
  std::vector<uint8_t> alphaRow(h.alpha.mask != 0 ? h.width : 0);
  const bool fourthByte = h.bitCount == 32 && h.red.mask == 0xFF0000 && h.green.mask == 0xFF00 &&
                          h.blue.mask == 0xFF && h.alpha.mask == 0xFF000000;
  const uint64_t rowBytes = (static_cast<uint64_t>(h.width) * h.bitCount + 7) / 8;
  for (uint32_t r = 0; r < h.height; ++r) {
    if (h.cutShort && r * h.stride + rowBytes > data.size()) {  // the rows not reached stay 0
      alpha.Finish();
      return kCutShort;
    }
    const uint8_t* in = data.data() + r * h.stride;
    int y = static_cast<int>(h.topDown ? r : h.height - 1 - r);
    uint8_t* out = image->Row(y);
    switch (h.bitCount) {
      case 1:
        StoreBitRow(image, y, in);
        break;
      case 2:
      case 4:
        ExpandIndices(in, out, h.width, h.bitCount);
        break;
      case 8:
        std::memcpy(out, in, h.width);
        break;
      case 24:
        SwapRedBlue(in, out, h.width);
        break;
      default:
        if (fourthByte) {
          // The colours, and whether the alpha is that of the rows before, in one pass.
          const int before = alpha.Uniform();
          const bool same = QuadsToRgbFourthBytesAre(in, out, h.width, static_cast<uint8_t>(before < 0 ? 255 : before));
          if ((!same || before < 0) && !alpha.PutFourthBytes(y, in)) return kNoMemory;
          break;
        }
        ConvertMaskedRow(in, out, h);
        if (h.alpha.mask != 0) {
          AlphaOfRow(in, alphaRow.data(), h);
          if (!alpha.Put(y, alphaRow.data())) return kNoMemory;
        }
        break;
    }
  }
  alpha.Finish();
  return kOk;
}

namespace {

// The writer takes 1, 8 and 24 bits, and sizes that fit the format's 32-bit file size.
int CheckWritable(const imgdes& image) {
  const int bpp = image.bpp;
  if (bpp != 1 && bpp != 8 && bpp != 24) return kBadDepth;
  if (!image.ibuff || image.width <= 0 || image.length <= 0) return kBadSize;
  uint64_t stride = ((static_cast<uint64_t>(image.width) * bpp + 31) / 32) * 4;
  if (kFileHeaderSize + kInfoHeader + 1024 + stride * static_cast<uint64_t>(image.length) > 0xFFFFFFFFull)
    return kBadSize;
  return kOk;
}

void WriteBmp(const imgdes& image, ByteOut& out) {
  const int bpp = image.bpp;
  const uint64_t width = static_cast<uint64_t>(image.width), height = static_cast<uint64_t>(image.length);
  const uint64_t stride = ((width * bpp + 31) / 32) * 4;
  const uint32_t entries = bpp == 1 ? 2 : (bpp == 8 ? 256 : 0);
  const uint64_t offset = kFileHeaderSize + kInfoHeader + 4ull * entries;
  const uint64_t total = offset + stride * height;

  std::vector<uint8_t> head;
  head.reserve(static_cast<size_t>(offset));
  Put8(head, 'B');                                   // type
  Put8(head, 'M');
  Put32(head, static_cast<uint32_t>(total));         // file size
  Put16(head, 0);                                    // reserved
  Put16(head, 0);                                    // reserved
  Put32(head, static_cast<uint32_t>(offset));        // offset of the pixel rows
  Put32(head, kInfoHeader);                          // information header size
  Put32(head, static_cast<uint32_t>(width));         // width
  Put32(head, static_cast<uint32_t>(height));        // height (positive: rows bottom-up)
  Put16(head, 1);                                    // planes
  Put16(head, static_cast<uint32_t>(bpp));           // bits per pixel
  Put32(head, kRgb);                                 // compression: none
  Put32(head, static_cast<uint32_t>(stride * height));  // image size
  Put32(head, 2835);                                 // horizontal pixels per metre (72 dpi)
  Put32(head, 2835);                                 // vertical pixels per metre
  Put32(head, entries);                              // colours used
  Put32(head, 0);                                    // colours important: all
  for (uint32_t i = 0; i < entries; ++i) {
    const Rgb& c = image.palette[i];
    Put8(head, c.b);
    Put8(head, c.g);
    Put8(head, c.r);
    Put8(head, 0);
  }
  out.Put(head);

  const size_t rowBytes = RowBytes(image.width, bpp);
  for (uint64_t r = 0; r < height; ++r) {
    const uint8_t* in = image.Row(static_cast<int>(height - 1 - r));
    uint8_t* dst = out.Grab(static_cast<size_t>(stride));
    if (bpp == 24) {
      SwapRedBlue(in, dst, static_cast<size_t>(width));
    } else {
      std::memcpy(dst, in, rowBytes);
      if (bpp == 1 && (width & 7)) dst[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width & 7));
    }
    std::memset(dst + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);  // padding
  }
}

}  // namespace

int EncodeBmp(const imgdes& image, std::vector<uint8_t>* out) {
  return EncodeToVector(image, out, CheckWritable, WriteBmp);
}

int bmpinfo(const char* name, FileInfo* info) { return InfoFromFile(name, info, BmpInfoFromBytes); }

int loadbmp(const char* name, imgdes* image) { return LoadFromFile(name, image, LoadBmpFromBytes); }

int savebmp(const char* name, imgdes* image, int /*compression: the kit writes uncompressed rows*/) {
  return SaveToFile(name, image, CheckWritable, WriteBmp);
}

}  // namespace velk::kit
