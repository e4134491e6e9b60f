// WebP through libwebp: information, loading and saving, on bytes in memory with thin file
// wrappers. Lossy and lossless files are read into 24 bits; their transparency becomes the image's
// alpha plane, the colours laid over black by it as they were always shown; an animated file gives
// its first frame, on its canvas. Pictures are written lossy at the quality asked for, lossless at
// 100, with their alpha when they have transparency.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/alpha.h"
#include "kit/codecs.h"
#include "kit/kitfile.h"
#include "kit/own_codec_files.h"
#include "kit/webp_codec.h"

namespace velk::kit {
namespace {

// Adding 127 before the division rounds to the nearest value: 201 at alpha 128 gives 25855 / 255 =
// 101, where plain division would give 100. Alpha 255 leaves the value unchanged and alpha 0 gives
// 0.
uint8_t Over(uint8_t value, uint8_t alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

// RGBA rows laid over black into the image's RGB rows, their alpha into its alpha plane (none
// when every pixel is opaque).
int Flatten(const uint8_t* rgba, size_t stride, imgdes* image) {
  // The image must have 24 bits per pixel and the same width and length as the RGBA rows, because
  // the loops take their bounds from the image and write three bytes a pixel.
  AlphaRows alphaRows(image, false);
  std::vector<uint8_t> alpha(static_cast<size_t>(image->width));
  for (int y = 0; y < image->length; ++y) {
    const uint8_t* in = rgba + static_cast<size_t>(y) * stride;
    uint8_t* out = image->Row(y);
    for (int x = 0; x < image->width; ++x, in += 4, out += 3) {
      out[0] = Over(in[0], in[3]);
      out[1] = Over(in[1], in[3]);
      out[2] = Over(in[2], in[3]);
      alpha[static_cast<size_t>(x)] = in[3];
    }
    if (!alphaRows.Put(y, alpha.data())) return kNoMemory;
  }
  alphaRows.Finish();
  // Marks the colours as already multiplied by alpha, so that they are not taken for straight
  // ones. Without an alpha plane there is nothing to mark.
  if (image->alpha) image->alphaOverBlack = true;
  return kOk;
}

int FirstFrame(Bytes file, imgdes* image) {
  WebPData data = {file.data(), file.size()};
  WebPAnimDecoderOptions options;
  // The defaults must be filled in before the two fields below are set, or they would overwrite
  // them.
  if (!WebPAnimDecoderOptionsInit(&options)) return kNoMemory;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return kBadWebp;
  WebPAnimInfo info;
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  int rc = kBadWebp;
  // The canvas size must equal the image's, since Flatten walks the canvas by the image's width
  // and length. A mismatch, or a first frame that can't be decoded, leaves rc at kBadWebp.
  if (WebPAnimDecoderGetInfo(decoder, &info) && info.canvas_width == static_cast<uint32_t>(image->width) &&
      info.canvas_height == static_cast<uint32_t>(image->length) &&
      WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
    // The canvas belongs to the decoder, so its pixels are copied into the image before the
    // decoder is deleted.
    rc = Flatten(canvas, static_cast<size_t>(image->width) * 4, image);
  }
  WebPAnimDecoderDelete(decoder);
  return rc;
}

// The encoder's bytes into `out`, released; kNoMemory when it made none.
int TakeCoded(uint8_t* coded, size_t size, std::vector<uint8_t>* out) {
  // libwebp's encoders return size 0 on failure; `out` then keeps what it held.
  if (size != 0) out->assign(coded, coded + size);
  WebPFree(coded);
  return size == 0 ? kNoMemory : kOk;
}

// Needs an image with an alpha plane, since AlphaRow is read for every pixel; EncodeWebp checks
// this before calling. Any of the three depths is widened to four bytes a pixel.
int EncodeRgba(const imgdes& image, std::vector<uint8_t>* out, int quality) {
  const int stride = image.width * 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(stride) * static_cast<size_t>(image.length));
  for (int y = 0; y < image.length; ++y) {
    const uint8_t* in = image.Row(y);
    const uint8_t* alpha = image.AlphaRow(y);
    uint8_t* o = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < image.width; ++x, o += 4) {
      // An index of -1 means the colour stands in the row itself. At 1 bit the leftmost pixel is
      // the top bit: x = 10 reads byte 1, shifted right by 5.
      int index = image.bpp == 24 ? -1 : image.bpp == 8 ? in[x] : (in[x >> 3] >> (7 - (x & 7))) & 1;
      const Rgb c = index < 0 ? Rgb{in[3 * x], in[3 * x + 1], in[3 * x + 2]} : image.palette[index];
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = alpha[x];
    }
  }
  uint8_t* coded = nullptr;
  size_t size = quality >= 100
                    ? WebPEncodeLosslessRGBA(rgba.data(), image.width, image.length, stride, &coded)
                    : WebPEncodeRGBA(rgba.data(), image.width, image.length, stride,
                                     static_cast<float>(std::max(quality, 1)), &coded);
  return TakeCoded(coded, size, out);
}

}  // namespace

// The features come from the header, so the leading bytes of the file are enough. The depth
// reported is 24 even for files with alpha, which matches what LoadWebpFromBytes demands.
int WebpInfoFromBytes(Bytes head, uint64_t, FileInfo* info) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK) return kBadWebp;
  if (features.width <= 0 || features.height <= 0) return kBadWebp;
  info->width = features.width;
  info->length = features.height;
  info->bpp = 24;
  return kOk;
}

// The caller allocates the image beforehand, at the size and depth that WebpInfoFromBytes reports;
// anything else is refused before a pixel is written.
int LoadWebpFromBytes(Bytes file, imgdes* image) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return kBadWebp;
  if (image->width != features.width || image->length != features.height) return kBadSize;
  if (image->bpp != 24) return kBadDepth;
  // Animation is tested before alpha because libwebp's simple decoding calls below don't take
  // animated files.
  if (features.has_animation) return FirstFrame(file, image);
  if (!features.has_alpha) {
    // Opaque pictures are decoded straight into the image's own rows, with bytesPerRow as the
    // stride, so no second buffer is needed.
    const size_t size = image->bytesPerRow * static_cast<size_t>(image->length);
    return WebPDecodeRGBInto(file.data(), file.size(), image->ibuff, size, static_cast<int>(image->bytesPerRow))
               ? kOk
               : kBadWebp;
  }
  const size_t stride = static_cast<size_t>(image->width) * 4;
  std::vector<uint8_t> rgba;
  try {
    // The size follows from the dimensions in the file and can be large, so a failed allocation
    // becomes an error code here.
    rgba.resize(stride * static_cast<size_t>(image->length));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (!WebPDecodeRGBAInto(file.data(), file.size(), rgba.data(), rgba.size(), static_cast<int>(stride)))
    return kBadWebp;
  return Flatten(rgba.data(), stride, image);
}

int EncodeWebp(const imgdes& image, std::vector<uint8_t>* out, int quality) {
  if (image.bpp != 1 && image.bpp != 8 && image.bpp != 24) return kBadDepth;
  // WEBP_MAX_DIMENSION is the format's limit for either side; checking it first also bounds the
  // int strides computed later.
  if (image.width <= 0 || image.length <= 0 || image.width > WEBP_MAX_DIMENSION || image.length > WEBP_MAX_DIMENSION)
    return kBadSize;
  // The encoder takes RGB: palette pictures are given their colours. A picture with an alpha
  // plane (straight colours) goes as RGBA.
  if (image.alpha) return EncodeRgba(image, out, quality);
  std::vector<uint8_t> rgb;
  // At 24 bits the encoder reads the image's rows in place, and the stride carries it over any
  // padding at their ends.
  const uint8_t* pixels = image.ibuff;
  int stride = static_cast<int>(image.bytesPerRow);
  if (image.bpp != 24) {
    stride = image.width * 3;
    rgb.resize(static_cast<size_t>(stride) * static_cast<size_t>(image.length));
    for (int y = 0; y < image.length; ++y) {
      const uint8_t* in = image.Row(y);
      uint8_t* o = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int x = 0; x < image.width; ++x, o += 3) {
        int index = image.bpp == 8 ? in[x] : (in[x >> 3] >> (7 - (x & 7))) & 1;
        const Rgb& c = image.palette[index];
        o[0] = c.r, o[1] = c.g, o[2] = c.b;
      }
    }
    // `rgb` is declared outside the block because the encoder still reads through this pointer
    // after it.
    pixels = rgb.data();
  }
  uint8_t* coded = nullptr;
  // From 100 up the coding is lossless and the number itself is not used; below that it is the
  // lossy quality, with 0 and negative values raised to 1.
  size_t size = quality >= 100
                    ? WebPEncodeLosslessRGB(pixels, image.width, image.length, stride, &coded)
                    : WebPEncodeRGB(pixels, image.width, image.length, stride, static_cast<float>(std::max(quality, 1)),
                                    &coded);
  return TakeCoded(coded, size, out);
}

int webpinfo(const char* name, FileInfo* info) { return InfoFromFile(name, info, WebpInfoFromBytes); }

int loadwebp(const char* name, imgdes* image) { return LoadFromFile(name, image, LoadWebpFromBytes); }

int savewebp(const char* name, imgdes* image, int quality) {
  if (!image) return kBadSize;
  std::vector<uint8_t> bytes;
  int rc = EncodeWebp(*image, &bytes, quality);
  // The file is written only once the whole picture is encoded, so a refused or failed encoding
  // doesn't touch a file already under that name.
  if (rc != kOk) return rc;
  return WriteWholeFile(name, bytes);
}

}  // namespace velk::kit
