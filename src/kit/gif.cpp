// GIF through giflib: information, loading, saving and the comment reader.
#include <gif_lib.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kit/alpha.h"
#include "kit/codecs.h"
#include "kit/kitfile.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

// Opens `name` for giflib. Returns kOk with *gif set, kOpenError, or kBadGif.
int OpenGif(const char* name, GifFileType** gif) {
  *gif = nullptr;
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  int error = 0;
  GifFileType* file = DGifOpenFileHandle(fd, &error);  // takes the descriptor, even on failure
  if (!file) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? kNoMemory : kBadGif;
  *gif = file;
  return kOk;
}

void CloseGif(GifFileType* gif) {
  int error = 0;
  if (gif) DGifCloseFile(gif, &error);
}

// Skips the rest of an extension whose first sub-block giflib has handed back.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  while (block)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// Walks the blocks of a GIF file up to its first image, without decoding anything.
class BlockReader {
 public:
  ~BlockReader() {
    if (file_) std::fclose(file_);
  }

  // Opens the file and reads past the header, the logical screen and the global colour table.
  int Open(const char* name) {
    int fd = OpenRead(name);
    if (fd < 0) return kOpenError;
    file_ = fdopen(fd, "rb");
    if (!file_) {
      CloseFile(fd);
      return kOpenError;
    }
    uint8_t header[13];
    if (!Read(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) return kBadGif;
    if (header[10] & 0x80) {
      long table = 3L << ((header[10] & 7) + 1);
      if (std::fseek(file_, table, SEEK_CUR) != 0) return kBadGif;
    }
    return kOk;
  }

  int Byte() { return std::getc(file_); }

  bool Read(void* buffer, size_t n) { return std::fread(buffer, 1, n, file_) == n; }

  bool SkipSubBlocks() {
    for (;;) {
      int n = Byte();
      if (n < 0) return false;
      if (n == 0) return true;
      if (std::fseek(file_, n, SEEK_CUR) != 0) return false;
    }
  }

  // Joins the data sub-blocks that follow, keeping at most `keep` bytes of them.
  bool ReadSubBlocks(std::string* text, size_t keep) {
    uint8_t block[255];
    for (;;) {
      int n = Byte();
      if (n < 0) return false;
      if (n == 0) return true;
      if (!Read(block, static_cast<size_t>(n))) return false;
      size_t take = std::min(static_cast<size_t>(n), keep > text->size() ? keep - text->size() : 0);
      text->append(reinterpret_cast<const char*>(block), take);
    }
  }

 private:
  FILE* file_ = nullptr;
};

// GIF's variable-length LZW: codes of 2 to 12 bits, low bits first, a clear code that empties
// the table, an end code, and a table that stops growing at 4096 entries (codes then stay 12 bits
// wide until the next clear). Fills `count` pixels; false when the data are damaged or end early.
class LzwDecoder {
 public:
  // `*ranOut` is set when it is false because the data ended (the pixels before are in `out`).
  bool Decode(const uint8_t* data, size_t size, int codeSize, uint8_t* out, size_t count, bool* ranOut) {
    *ranOut = false;
    if (codeSize < 1 || codeSize > 8) return false;
    const unsigned clear = 1u << codeSize, end = clear + 1;
    for (unsigned i = 0; i < clear; ++i) {
      prefix_[i] = 0;
      suffix_[i] = first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
    unsigned next = end + 1, width = codeSize + 1, last = kNone;
    uint64_t bits = 0;
    unsigned held = 0;
    size_t at = 0, pos = 0;
    while (pos < count) {
      while (held < width && at < size) {
        bits |= uint64_t{data[at++]} << held;
        held += 8;
      }
      if (held < width) {  // the data end before the picture does
        *ranOut = true;
        return false;
      }
      unsigned code = static_cast<unsigned>(bits) & ((1u << width) - 1);
      bits >>= width;
      held -= width;
      if (code == clear) {
        next = end + 1;
        width = codeSize + 1;
        last = kNone;
        continue;
      }
      if (code == end) return false;  // the end code before the last pixel
      if (last == kNone) {
        if (code >= clear) return false;  // only a colour can follow a clear code
        out[pos++] = static_cast<uint8_t>(code);
        last = code;
        // With a minimum code size of 1 the first free code already needs the next width.
        if (next >= (1u << width) && width < 12) ++width;
        continue;
      }
      if (code > next || (code == next && next >= kTable)) return false;
      if (next < kTable) {
        // The new entry: the last string and the first colour of this one (of the last one,
        // when this code is the entry being made).
        prefix_[next] = static_cast<uint16_t>(last);
        first_[next] = first_[last];
        suffix_[next] = code == next ? first_[last] : first_[code];
        length_[next] = static_cast<uint16_t>(length_[last] + 1);
        ++next;
      }
      if (next >= (1u << width) && width < 12) ++width;
      pos = Emit(code, out, pos, count);
      last = code;
    }
    return true;
  }

 private:
  static constexpr unsigned kTable = 4096, kNone = 0xFFFF;

  // Writes the string of `code` at `pos`, backwards from its last colour; a string that runs past
  // the picture's end is cut there.
  size_t Emit(unsigned code, uint8_t* out, size_t pos, size_t count) {
    const size_t n = length_[code];
    if (n == 1) {
      out[pos] = suffix_[code];
      return pos + 1;
    }
    if (pos + n <= count) {
      for (uint8_t* p = out + pos + n; p != out + pos; code = prefix_[code]) *--p = suffix_[code];
      return pos + n;
    }
    uint8_t stack[kTable];
    for (size_t k = n; k-- > 0; code = prefix_[code]) stack[k] = suffix_[code];
    std::memcpy(out + pos, stack, count - pos);
    return count;
  }

  uint16_t prefix_[kTable];
  uint16_t length_[kTable];
  uint8_t suffix_[kTable];
  uint8_t first_[kTable];
};

// The encoder to the decoder above: greedy longest match through a hash table of the current
// strings, a clear code first and whenever the table is full, codes growing from the minimum size
// plus one to 12 bits at the points where a decoder widens them. The output follows giflib's own
// encoder code for code.
class LzwEncoder {
 public:
  // Writes the compressed pixels as data sub-blocks through giflib, ending with the terminator.
  bool Encode(const uint8_t* pixels, size_t count, int codeSize, GifFileType* gif) {
    gif_ = gif;
    clear_ = 1u << codeSize;
    end_ = clear_ + 1;
    codeSize_ = codeSize;
    Reset();
    Put(clear_);
    unsigned current = pixels[0];
    for (size_t i = 1; i < count; ++i) {
      unsigned c = pixels[i];
      uint32_t key = current << 8 | c;
      uint32_t slot = Hash(key);
      uint32_t entry;
      while ((entry = table_[slot]) != kEmpty && entry >> 12 != key) slot = (slot + 1) & (kSlots - 1);
      if (entry != kEmpty) {
        current = entry & 0xFFF;
        continue;
      }
      Put(current);
      if (next_ >= kMaxCode) {
        Put(clear_);
        Reset();
      } else {
        table_[slot] = key << 12 | next_++;
      }
      current = c;
    }
    Put(current);
    Put(end_);
    if (held_ > 0) Byte(static_cast<uint8_t>(bits_));
    if (block_[0] > 0 && !Flush()) return false;
    return ok_ && EGifPutCodeNext(gif_, nullptr) == GIF_OK;
  }

 private:
  // A slot holds the string's key (its prefix code and last colour, 20 bits) over its code (12
  // bits). All ones is free: it would be code 4095, which is never given out.
  static constexpr unsigned kMaxCode = 4095, kSlots = 8192;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }

  void Reset() {
    next_ = end_ + 1;
    width_ = codeSize_ + 1;
    std::memset(table_, 0xFF, sizeof table_);
  }

  void Put(unsigned code) {
    bits_ |= uint64_t{code} << held_;
    held_ += width_;
    while (held_ >= 8) {
      Byte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      held_ -= 8;
    }
    if (next_ >= (1u << width_) && width_ < 12) ++width_;
  }

  void Byte(uint8_t b) {
    block_[++block_[0]] = b;
    if (block_[0] == 255) Flush();
  }

  bool Flush() {
    bool first = !started_;
    started_ = true;
    if (ok_)
      ok_ = (first ? EGifPutCode(gif_, codeSize_, block_) : EGifPutCodeNext(gif_, block_)) == GIF_OK;
    block_[0] = 0;
    return ok_;
  }

  GifFileType* gif_ = nullptr;
  unsigned clear_ = 0, end_ = 0, next_ = 0, width_ = 0;
  int codeSize_ = 0;
  uint64_t bits_ = 0;
  unsigned held_ = 0;
  bool started_ = false, ok_ = true;
  uint8_t block_[256] = {};
  uint32_t table_[kSlots];
};

// Reads the first image's compressed data through giflib and decodes it into the image's rows,
// undoing the interlace.
// A file that ends inside the data (cut short) is decoded as far as its data go, the rest of the
// picture left at index 0, and *cutShort set.
bool DecodeImage(GifFileType* gif, bool interlaced, imgdes* image, int* result, bool* cutShort) {
  *cutShort = false;
  int codeSize = 0;
  GifByteType* block = nullptr;
  std::vector<uint8_t> data;
  if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) {
    if (gif->Error != D_GIF_ERR_READ_FAILED) return false;
    *cutShort = true;
  }
  while (block && !*cutShort) {
    data.insert(data.end(), block + 1, block + 1 + block[0]);
    if (DGifGetCodeNext(gif, &block) != GIF_OK) {
      if (gif->Error != D_GIF_ERR_READ_FAILED) return false;
      *cutShort = true;
    }
  }
  size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->length);
  std::unique_ptr<LzwDecoder> decoder(new (std::nothrow) LzwDecoder);
  if (!decoder) {
    *result = kNoMemory;
    return false;
  }
  std::unique_ptr<uint8_t[]> stored;
  uint8_t* pixels = image->ibuff;  // 8-bit rows are not padded: the picture is one run of pixels
  if (interlaced) {
    stored.reset(new (std::nothrow) uint8_t[count]);
    if (!stored) {
      *result = kNoMemory;
      return false;
    }
    pixels = stored.get();
  }
  std::memset(pixels, 0, count);
  bool ranOut = false;
  bool whole = decoder->Decode(data.data(), data.size(), codeSize, pixels, count, &ranOut);
  if (!whole && !(*cutShort && ranOut)) return false;
  if (!interlaced) return true;
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const uint8_t* row = stored.get();
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < image->length; y += kStep[pass], row += image->width)
      std::memcpy(image->Row(y), row, static_cast<size_t>(image->width));
  return true;
}

}  // namespace

int gifinfo(const char* name, FileInfo* info) {
  BlockReader reader;
  int result = reader.Open(name);
  if (result != kOk) return result;
  for (;;) {
    int introducer = reader.Byte();
    if (introducer == 0x2C) {
      uint8_t descriptor[9];
      if (!reader.Read(descriptor, sizeof descriptor)) return kBadGif;
      info->width = descriptor[4] | descriptor[5] << 8;
      info->length = descriptor[6] | descriptor[7] << 8;
      info->bpp = 8;
      return kOk;
    }
    if (introducer != 0x21 || reader.Byte() < 0 || !reader.SkipSubBlocks()) return kBadGif;
  }
}

int loadgif(const char* name, imgdes* image) {
  if (!image || !image->ibuff) return kBadSize;
  if (image->bpp != 8) return kBadDepth;
  GifFileType* gif = nullptr;
  int result = OpenGif(name, &gif);
  if (result != kOk) return result;
  result = kBadGif;
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      // A graphic control block before the image may name its transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
      if (!SkipExtension(gif, block)) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width != image->width || desc.Height != image->length) {
      result = kBadSize;
      break;
    }
    // The local colour table wins over the global one; a file with neither gets a grey ramp.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    for (int i = 0; i < 256; ++i) {
      if (map && i < map->ColorCount)
        image->palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
      else if (map)
        image->palette[i] = {0, 0, 0};
      else
        image->palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                             static_cast<uint8_t>(i)};
    }
    image->colors = map ? map->ColorCount : 256;
    bool cutShort = false;
    bool ok = DecodeImage(gif, desc.Interlace, image, &result, &cutShort);
    if (ok && map) {
      // A pixel that names no entry of the colour table has no colour: the file is damaged.
      uint8_t highest = 0;
      for (int y = 0; y < image->length; ++y) {
        const uint8_t* row = image->Row(y);
        for (int x = 0; x < image->width; ++x) highest = std::max(highest, row[x]);
      }
      ok = highest < map->ColorCount;
    }
    image->transparent = transparent < image->colors ? transparent : -1;
    if (ok) result = cutShort ? kCutShort : kOk;
    break;
  }
  CloseGif(gif);
  return result;
}

int savegif(const char* name, imgdes* image) {
  if (!image || !image->ibuff) return kBadSize;
  if (image->bpp != 8) return kBadDepth;
  if (image->width <= 0 || image->length <= 0 || image->width > 65535 || image->length > 65535)
    return kBadSize;
  // The colour table is as small as the pixels allow (a power of two, at least 2 entries), which
  // keeps the code size and the file small.
  int highest = image->colors > 0 ? std::min(image->colors, 256) - 1 : 0;
  for (int y = 0; y < image->length && highest < 255; ++y) {
    const uint8_t* row = image->Row(y);
    for (int x = 0; x < image->width; ++x) highest = std::max<int>(highest, row[x]);
  }
  int bits = 1;
  while ((1 << bits) <= highest) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (!map) return kNoMemory;
  for (int i = 0; i < map->ColorCount; ++i)
    map->Colors[i] = {image->palette[i].r, image->palette[i].g, image->palette[i].b};

  SafeFileWriter target;
  if (target.Open(name) != kOk) {
    GifFreeMapObject(map);
    return kCreateError;
  }
  int error = 0;
  GifFileType* gif = EGifOpenFileHandle(target.Release(), &error);  // closes the descriptor itself
  if (!gif) {
    GifFreeMapObject(map);
    return error == E_GIF_ERR_NOT_ENOUGH_MEM ? kNoMemory : kCreateError;
  }
  // GIF87a with no extension blocks; a picture whose transparent index is in use is GIF89a with
  // a graphic control block that names it.
  const bool transparent = image->transparent >= 0 && image->transparent < 256 && HasTransparency(*image);
  EGifSetGifVersion(gif, transparent);
  bool ok = EGifPutScreenDesc(gif, image->width, image->length, 8, 0, map) == GIF_OK;
  if (ok && transparent) {
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(image->transparent)};
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, image->width, image->length, false, nullptr) == GIF_OK;
  if (ok) {
    // giflib writes the container; the pixels go through the kit's encoder as ready sub-blocks.
    std::unique_ptr<LzwEncoder> encoder(new (std::nothrow) LzwEncoder);
    int codeSize = std::max(2, bits);  // as giflib wrote it after the image descriptor
    ok = encoder && encoder->Encode(image->ibuff,
                                    static_cast<size_t>(image->width) * static_cast<size_t>(image->length),
                                    codeSize, gif);
  }
  GifFreeMapObject(map);
  bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  if (!ok || !closed || target.Commit() != kOk) return error == E_GIF_ERR_NOT_ENOUGH_MEM ? kNoMemory : kCreateError;
  return kOk;
}

int getgifcomment(const char* name, char* buffer, int size) {
  BlockReader reader;
  int result = reader.Open(name);
  if (result != kOk) return result;
  std::string comment;
  bool found = false;
  for (;;) {
    int introducer = reader.Byte();
    if (introducer != 0x21) break;  // the first image, the trailer, or the end of what is readable
    int label = reader.Byte();
    if (label < 0) break;
    if (label != 0xFE) {
      if (!reader.SkipSubBlocks()) break;
      continue;
    }
    std::string text;
    if (!reader.ReadSubBlocks(&text, size > 0 ? static_cast<size_t>(size) : 0)) break;
    comment = std::move(text);
    found = true;
  }
  if (!found || !buffer || size <= 0) return found ? kOk : kBadGif;
  size_t n = std::min(comment.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, comment.data(), n);
  buffer[n] = '\0';
  return kOk;
}

}  // namespace velk::kit
