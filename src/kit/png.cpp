// PNG through libpng: information, loading and saving, on bytes in memory with thin file wrappers.
//
// Every colour type and depth is read: 1-bit grey and palette files into 1 bit (or 8), grey and
// palette files into 8 bits with their palette, the others into 24 bits; 16-bit samples become 8
// by rounding (v * 255 / 65535); interlaced files are put together. Transparency (an alpha
// channel, a palette's, a grey's or an RGB colour's tRNS) becomes the image's alpha plane, its colours laid
// over black as they were always shown; one fully transparent palette or grey entry of an 8-bit
// picture (the others opaque) stays the image's transparent index. Gamma and colour profiles are not applied, as the other
// readers do not. An APNG gives its default image, the first frame. A file whose width or length
// is above 32,767 is refused from its header, before anything is allocated; a damaged critical
// chunk (a bad CRC), a file cut short or a damaged image stream is refused whole.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "kit/alpha.h"
#include "kit/codecs.h"
#include "kit/kitfile.h"
#include "kit/decode_limits.h"
#include "kit/own_codec_files.h"
#include "kit/png_codec.h"

namespace velk::kit {
namespace {

struct MemoryReader {
  Bytes bytes;
  size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->bytes.size() - r->at < n) png_error(png, "cut short");
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
}

void Quiet(png_structp, png_const_charp) {}
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The file's header facts as the kit holds them.
struct Layout {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  int bpp = 0;  // 1, 8 or 24
};

int HoldingDepth(int colourType, int bitDepth) {
  if (colourType & PNG_COLOR_MASK_COLOR && colourType != PNG_COLOR_TYPE_PALETTE) return 24;
  return bitDepth == 1 && !(colourType & PNG_COLOR_MASK_ALPHA) ? 1 : 8;
}

// A libpng reader over the bytes, or a refusal. The caller calls setjmp itself.
class Reader {
 public:
  explicit Reader(Bytes bytes) : source_{bytes} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~Reader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }

  // Reads up to the image data. Must run under the caller's setjmp.
  void Start(Layout* layout) {
    png_set_read_fn(png_, &source_, ReadFromMemory);
    png_set_user_limits(png_, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png_, static_cast<png_alloc_size_t>(kMaxPngAncillaryChunk));
    png_set_chunk_cache_max(png_, 64);
    // Only the picture's own chunks are read: text, profiles, gamma and the others are passed over
    // unread (their contents could ask for memory, and nothing of them is applied).
    static constexpr png_byte kIgnored[] = "bKGD" "\0" "cHRM" "\0" "eXIf" "\0" "gAMA" "\0" "hIST" "\0"
                                           "iCCP" "\0" "iTXt" "\0" "oFFs" "\0" "pCAL" "\0" "pHYs" "\0"
                                           "sBIT" "\0" "sCAL" "\0" "sPLT" "\0" "sRGB" "\0" "tEXt" "\0"
                                           "tIME" "\0" "zTXt" "\0";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnored, 17);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_benign_errors(png_, 1);
    png_read_info(png_, info_);
    png_uint_32 w, h;
    png_get_IHDR(png_, info_, &w, &h, &layout->bitDepth, &layout->colourType, &layout->interlace, nullptr, nullptr);
    layout->width = w;
    layout->height = h;
    layout->bpp = HoldingDepth(layout->colourType, layout->bitDepth);
  }

 private:
  MemoryReader source_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

uint8_t Over(uint8_t value, uint8_t alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

// The palette of a grey or palette file. One fully transparent colour of an 8-bit picture (the
// others opaque) is kept as the image's transparent index, as the kit's image can carry it; other
// transparency is laid over black.
void SetPalette(png_structp png, png_infop info, const Layout& l, imgdes* image) {
  std::fill(std::begin(image->palette), std::end(image->palette), Rgb{});
  image->transparent = -1;
  png_bytep alpha = nullptr;
  int alphas = 0;
  png_color_16p transparentGrey = nullptr;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphas, &transparentGrey);
  if (l.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    int clear = -1, partly = 0;
    for (int i = 0; i < alphas && i < count; ++i) {
      if (alpha[i] == 0 && clear < 0) clear = i;
      else if (alpha[i] != 255) ++partly;
    }
    const bool keep = image->bpp == 8 && clear >= 0 && partly == 0;
    if (keep) image->transparent = clear;
    for (int i = 0; i < count && i < 256; ++i) {
      uint8_t a = i < alphas && !keep ? alpha[i] : 255;
      image->palette[i] = {Over(colours[i].red, a), Over(colours[i].green, a), Over(colours[i].blue, a)};
    }
    image->colors = std::max(count, 1);
    return;
  }
  // Grey: the values of its depth (16 bits are scaled to 8 first), the transparent one black.
  const int depth = std::min(l.bitDepth, 8);
  const int levels = 1 << depth;
  for (int v = 0; v < levels; ++v) {
    uint8_t g = static_cast<uint8_t>(v * 255 / (levels - 1));
    image->palette[v] = {g, g, g};
  }
  if (transparentGrey && !(l.colourType & PNG_COLOR_MASK_ALPHA)) {
    unsigned t = transparentGrey->gray;
    if (l.bitDepth == 16) t = (t * 255 + 32767) / 65535;
    if (t < static_cast<unsigned>(levels)) {
      if (image->bpp == 8 && l.bitDepth <= 8)
        image->transparent = static_cast<int>(t);
      else
        image->palette[t] = Rgb{};
    }
  }
  image->colors = levels;
}

// The alpha plane of a palette or grey picture (of up to 8 bits) whose tRNS is more than the one
// clear index the image keeps: a palette's entries of other alphas, or the clear grey of a 1-bit
// picture (the palette is laid over black by them). Entries past the palette, and a tRNS longer
// than the palette, are opaque.
void IndexAlpha(png_structp png, png_infop info, const Layout& l, imgdes* image, std::vector<uint8_t>* out) {
  const bool palette = l.colourType == PNG_COLOR_TYPE_PALETTE;
  if ((!palette && l.colourType != PNG_COLOR_TYPE_GRAY) || image->transparent >= 0 ||
      !png_get_valid(png, info, PNG_INFO_tRNS))
    return;
  png_bytep alphas = nullptr;
  int count = 0;
  png_color_16p grey = nullptr;
  png_colorp colours = nullptr;
  int entries = 0;
  png_get_tRNS(png, info, &alphas, &count, &grey);
  uint8_t table[256];
  std::fill(std::begin(table), std::end(table), 255);
  if (palette) {
    png_get_PLTE(png, info, &colours, &entries);
    for (int i = 0; alphas && i < count && i < entries && i < 256; ++i) table[i] = alphas[i];
  } else if (grey && grey->gray < (1u << l.bitDepth)) {
    table[grey->gray] = 0;
  }
  if (std::all_of(std::begin(table), std::end(table), [](uint8_t a) { return a == 255; })) return;
  AlphaRows alphaRows(image, false);
  out->assign(static_cast<size_t>(image->width), 0);
  for (int y = 0; y < image->length; ++y) {
    const uint8_t* row = image->Row(y);
    for (int x = 0; x < image->width; ++x)
      (*out)[static_cast<size_t>(x)] = table[image->bpp == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1];
    if (!alphaRows.Put(y, out->data())) png_error(png, "no memory");
  }
  alphaRows.Finish();
  if (image->alpha) image->alphaOverBlack = true;
}

// 16-bit samples to 8 by rounding: v * 255 / 65535.
uint8_t Eight(const uint8_t* sample) { return static_cast<uint8_t>(((sample[0] << 8 | sample[1]) * 255 + 32767) / 65535); }

// Decodes the pixels into the image. Must run under the caller's setjmp; `scratch` and `alphaRow`
// are the caller's (a failure jumps past this function's own objects).
void ReadPixels(png_structp png, png_infop info, const Layout& l, imgdes* image, std::vector<uint8_t>* scratch,
                std::vector<uint8_t>* alphaRow) {
  if (l.bitDepth < 8 && image->bpp == 8) png_set_packing(png);
  png_color_16p transparent = nullptr;
  const bool rgbKey = l.colourType == PNG_COLOR_TYPE_RGB && png_get_valid(png, info, PNG_INFO_tRNS) &&
                      png_get_tRNS(png, info, nullptr, nullptr, &transparent) && transparent;
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (image->bpp != 24) SetPalette(png, info, l, image);

  const bool alpha = (l.colourType & PNG_COLOR_MASK_ALPHA) != 0;
  if (!alpha && !rgbKey && l.bitDepth <= 8) {
    // Straight into the image's rows, pass after pass.
    for (int pass = 0; pass < passes; ++pass)
      for (uint32_t y = 0; y < l.height; ++y) png_read_row(png, image->Row(static_cast<int>(y)), nullptr);
    png_read_end(png, nullptr);
    IndexAlpha(png, info, l, image, alphaRow);
    return;
  }
  // A 16-bit grey picture's clear grey is told by its 16-bit value (its 8-bit index is shown black).
  png_color_16p clearGrey = nullptr;
  const bool greyKey = l.colourType == PNG_COLOR_TYPE_GRAY && l.bitDepth == 16 &&
                       png_get_valid(png, info, PNG_INFO_tRNS) &&
                       png_get_tRNS(png, info, nullptr, nullptr, &clearGrey) && clearGrey;
  AlphaRows alphaRows(image, false);
  alphaRow->assign(alpha || rgbKey || greyKey ? l.width : 0, 0);
  // Through a row of the file's own samples (the whole picture for an interlaced file).
  const int channels = png_get_channels(png, info);
  const int bytes = l.bitDepth == 16 ? 2 : 1;
  const size_t rowBytes = png_get_rowbytes(png, info);
  scratch->assign(rowBytes * (passes > 1 ? l.height : 1), 0);
  auto key = [&](const uint8_t* p) {
    if (bytes == 1) return p[0] == transparent->red && p[1] == transparent->green && p[2] == transparent->blue;
    return (p[0] << 8 | p[1]) == transparent->red && (p[2] << 8 | p[3]) == transparent->green &&
           (p[4] << 8 | p[5]) == transparent->blue;
  };
  uint8_t* alphaOut = nullptr;
  auto convert = [&](const uint8_t* in, uint8_t* out) {
    for (uint32_t x = 0; x < l.width; ++x, in += channels * bytes) {
      uint8_t s[4];
      for (int c = 0; c < channels; ++c) s[c] = bytes == 2 ? Eight(in + 2 * c) : in[c];
      if (channels <= 2) {
        out[x] = channels == 2 ? Over(s[0], s[1]) : s[0];
        if (alphaOut) alphaOut[x] = channels == 2 ? s[1] : greyKey && (in[0] << 8 | in[1]) == clearGrey->gray ? 0 : 255;
      } else {
        const uint8_t a = channels == 4 ? s[3] : rgbKey && key(in) ? 0 : 255;
        out[3 * x] = Over(s[0], a);
        out[3 * x + 1] = Over(s[1], a);
        out[3 * x + 2] = Over(s[2], a);
        if (alphaOut) alphaOut[x] = a;
      }
    }
  };
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < l.height; ++y) {
      uint8_t* row = scratch->data() + (passes > 1 ? y * rowBytes : 0);
      png_read_row(png, row, nullptr);
      if (pass + 1 == passes) {
        alphaOut = alphaRow->empty() ? nullptr : alphaRow->data();
        convert(row, image->Row(static_cast<int>(y)));
        if (alphaOut && !alphaRows.Put(static_cast<int>(y), alphaOut)) png_error(png, "no memory");
      }
    }
  png_read_end(png, nullptr);
  alphaRows.Finish();
  if (image->alpha) image->alphaOverBlack = true;
}

}  // namespace

int PngInfoFromBytes(Bytes head, uint64_t, FileInfo* info) {
  // The signature, then IHDR: length 13, type, width, height, depth, colour type, compression,
  // filter, interlace, CRC.
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (head.size() < 33 || std::memcmp(head.data(), kSignature, 8) != 0) return kBadPng;
  auto u32 = [&](size_t at) {
    return uint32_t{head[at]} << 24 | uint32_t{head[at + 1]} << 16 | uint32_t{head[at + 2]} << 8 | head[at + 3];
  };
  if (u32(8) != 13 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) return kBadPng;
  if (crc32(crc32(0, nullptr, 0), head.data() + 12, 17) != u32(29)) return kBadPng;
  const uint32_t width = u32(16), height = u32(20);
  const int depth = head[24], colourType = head[25];
  if (head[26] != 0 || head[27] != 0 || head[28] > 1) return kBadPng;
  bool depthOk;
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case PNG_COLOR_TYPE_PALETTE: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: depthOk = depth == 8 || depth == 16; break;
    default: depthOk = false;
  }
  if (!depthOk || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return kBadPng;
  info->width = static_cast<int>(width);
  info->length = static_cast<int>(height);
  info->bpp = HoldingDepth(colourType, depth);
  return kOk;
}

int LoadPngFromBytes(Bytes file, imgdes* image) {
  Reader reader(file);
  if (!reader.ok()) return kNoMemory;
  std::vector<uint8_t> scratch, alphaRow;
  Layout layout;
  if (setjmp(png_jmpbuf(reader.png()))) return kBadPng;
  reader.Start(&layout);
  if (static_cast<uint32_t>(image->width) != layout.width || static_cast<uint32_t>(image->length) != layout.height)
    return kBadSize;
  const bool fits = image->bpp == layout.bpp || (layout.bpp == 1 && image->bpp == 8);
  if (!fits) return kBadDepth;
  ReadPixels(reader.png(), reader.info(), layout, image, &scratch, &alphaRow);
  return kOk;
}

namespace {

// What a PNG of the image is written as: the smaller lossless form of the usual ones (a picture
// of at most 256 colours as a palette of the fewest bits that hold them, else RGB), its rows
// ready for the library.
struct PngForm {
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  std::vector<png_color> palette;
  std::vector<uint8_t> rows;  // packed rows, rowBytes each; empty: the image's own rows
  size_t rowBytes = 0;
};

int IndexBits(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// Rows of one index a pixel, packed to `bits` a pixel, high bits first.
void PackRows(const std::vector<uint8_t>& indices, int width, int length, int bits, PngForm* form) {
  form->depth = bits;
  form->rowBytes = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
  form->rows.assign(form->rowBytes * static_cast<size_t>(length), 0);
  for (int y = 0; y < length; ++y) {
    const uint8_t* in = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = form->rows.data() + static_cast<size_t>(y) * form->rowBytes;
    for (int x = 0; x < width; ++x) {
      const int at = x * bits;
      out[at >> 3] |= static_cast<uint8_t>(in[x] << (8 - bits - (at & 7)));
    }
  }
}

// A true-colour picture with an alpha plane: grey and alpha when every pixel is grey, else RGBA.
PngForm AlphaForm(const imgdes& image) {
  PngForm form;
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.length);
  bool grey = true;
  for (size_t y = 0; y < h && grey; ++y) {
    const uint8_t* p = image.Row(static_cast<int>(y));
    for (size_t x = 0; x < w && grey; ++x, p += 3) grey = p[0] == p[1] && p[1] == p[2];
  }
  const size_t channels = grey ? 2 : 4;
  form.colourType = grey ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA;
  form.rowBytes = w * channels;
  form.rows.resize(form.rowBytes * h);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* p = image.Row(static_cast<int>(y));
    const uint8_t* a = image.AlphaRow(static_cast<int>(y));
    uint8_t* o = form.rows.data() + y * form.rowBytes;
    for (size_t x = 0; x < w; ++x, p += 3, o += channels) {
      if (grey) {
        o[0] = p[0], o[1] = a[x];
      } else {
        o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = a[x];
      }
    }
  }
  return form;
}

PngForm ChooseForm(const imgdes& image) {
  if (image.bpp == 24 && image.alpha) return AlphaForm(image);
  PngForm form;
  const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.length);
  if (image.bpp == 1) {
    form.colourType = PNG_COLOR_TYPE_PALETTE;
    form.depth = 1;
    for (int i = 0; i < 2; ++i) form.palette.push_back({image.palette[i].r, image.palette[i].g, image.palette[i].b});
    return form;
  }
  std::vector<uint8_t> indices(w * h);
  if (image.bpp == 8) {
    // Every index a pixel holds has its colour, also one past the palette in use.
    size_t count = static_cast<size_t>(std::clamp(image.colors, 1, 256));
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = image.Row(static_cast<int>(y));
      std::memcpy(&indices[y * w], row, w);
      count = std::max<size_t>(count, *std::max_element(row, row + w) + 1u);
    }
    form.colourType = PNG_COLOR_TYPE_PALETTE;
    for (size_t i = 0; i < count; ++i) form.palette.push_back({image.palette[i].r, image.palette[i].g, image.palette[i].b});
    PackRows(indices, image.width, image.length, IndexBits(count), &form);
    return form;
  }
  // True colour: at most 256 colours (a grey picture always) as a palette, found in an open table
  // of 1024 places; else RGB.
  uint32_t table[1024];
  int16_t slot[1024];
  std::fill(std::begin(slot), std::end(slot), int16_t{-1});
  for (size_t y = 0; y < h && form.palette.size() <= 256; ++y) {
    const uint8_t* p = image.Row(static_cast<int>(y));
    for (size_t x = 0; x < w; ++x, p += 3) {
      const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      uint32_t at = (key * 2654435761u) >> 22;
      while (slot[at] >= 0 && table[at] != key) at = (at + 1) & 1023;
      if (slot[at] < 0) {
        if (form.palette.size() == 256) {
          form.palette.push_back({});  // one too many
          break;
        }
        table[at] = key;
        slot[at] = static_cast<int16_t>(form.palette.size());
        form.palette.push_back({p[0], p[1], p[2]});
      }
      indices[y * w + x] = static_cast<uint8_t>(slot[at]);
    }
  }
  if (form.palette.size() <= 256) {
    form.colourType = PNG_COLOR_TYPE_PALETTE;
    PackRows(indices, image.width, image.length, IndexBits(form.palette.size()), &form);
  } else {
    form.palette.clear();
  }
  return form;
}

}  // namespace

int EncodePng(const imgdes& image, std::vector<uint8_t>* out, int level) {
  if (image.bpp != 1 && image.bpp != 8 && image.bpp != 24) return kBadDepth;
  if (image.width <= 0 || image.length <= 0) return kBadSize;
  out->clear();
  PngForm form;
  try {
    form = ChooseForm(image);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return kNoMemory;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return kNoMemory;
  }
  png_set_write_fn(
      png, out,
      [](png_structp s, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        v->insert(v->end(), d, d + n);
      },
      nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.length), form.depth,
               form.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!form.palette.empty()) png_set_PLTE(png, info, form.palette.data(), static_cast<int>(form.palette.size()));
  // The transparent index of an 8-bit picture is kept: fully transparent, every other opaque.
  png_byte alphas[256];
  if (image.bpp == 8 && image.transparent >= 0 && image.transparent < static_cast<int>(form.palette.size())) {
    std::fill(std::begin(alphas), std::end(alphas), png_byte{255});
    alphas[image.transparent] = 0;
    png_set_tRNS(png, info, alphas, image.transparent + 1, nullptr);
  }
  png_write_info(png, info);
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* row = form.rows.empty() ? image.Row(y) : form.rows.data() + static_cast<size_t>(y) * form.rowBytes;
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return kOk;
}

int pnginfo(const char* name, FileInfo* info) { return InfoFromFile(name, info, PngInfoFromBytes); }

int loadpng(const char* name, imgdes* image) { return LoadFromFile(name, image, LoadPngFromBytes); }

int savepng(const char* name, imgdes* image) {
  if (!image) return kBadSize;
  std::vector<uint8_t> bytes;
  int rc = EncodePng(*image, &bytes, kPngLevel);
  if (rc != kOk) return rc;
  return WriteWholeFile(name, bytes);
}

}  // namespace velk::kit
