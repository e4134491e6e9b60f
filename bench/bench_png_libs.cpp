// libspng against libpng on the same PNG files, decode to 8-bit RGBA and encode of the decoded
// pixels as 24-bit RGB at one zlib level, one thread, in one run:
//   bench_png_libs LEVEL FILE...
// Prints the seconds and bytes of each library and their ratio.
#include <png.h>
#include <spng.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One decoded input. file keeps the PNG bytes for the timed decodes; rgb holds packed 8-bit RGB
// rows without padding, width * height * 3 bytes, and is what both encoders read.
struct Picture {
  std::vector<uint8_t> file;
  std::vector<uint8_t> rgb;
  uint32_t width = 0, height = 0;
};

// Asks libspng for the header and output size first, then sizes rgba to fit and decodes in one
// call. w and h are written only when those two queries succeed, so a caller must not read them
// after a false return without setting them itself.
bool SpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>* rgba, uint32_t* w, uint32_t* h) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr;
  size_t size = 0;
  bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    rgba->resize(size);
    // SPNG_DECODE_TRNS applies a tRNS chunk to the alpha channel, as libpng's RGBA output does
    // too.
    ok = spng_decode_image(ctx, rgba->data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    *w = ihdr.width, *h = ihdr.height;
  }
  spng_ctx_free(ctx);
  return ok;
}

// Uses libpng's simplified API: the header is read first, the format is then set to RGBA, and only
// after that does PNG_IMAGE_SIZE give the right buffer size.
bool PngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>* rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows. No background is needed because alpha is kept.
  bool ok = png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Returns the size of the encoded PNG, or 0 when encoding fails.
size_t SpngEncode(const Picture& p, int level) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_ihdr ihdr = {p.width, p.height, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  size_t size = 0;
  int err = 0;
  // SPNG_FMT_PNG takes the pixels in the layout the header declares, so rgb must be exactly width
  // * height * 3 bytes.
  if (spng_encode_image(ctx, p.rgb.data(), p.rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    // The finished buffer passes to the caller and must be freed here; only its size is kept.
    void* out = spng_get_png_buffer(ctx, &size, &err);
    free(out);
  }
  spng_ctx_free(ctx);
  return size;
}

size_t PngEncode(const Picture& p, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> out;
  // libpng reports errors by jumping back here, so this must come before the calls that write.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, [](png_structp s, png_bytep d, png_size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
    v->insert(v->end(), d, d + n);
  }, nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Widening y first keeps the offset out of 32-bit arithmetic: row 39999 of a 40000-pixel-wide
  // picture starts at byte 4,799,880,000.
  for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, p.rgb.data() + size_t{y} * p.width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_png_libs LEVEL FILE...\n");
    return 2;
  }
  const int level = std::atoi(argv[1]);
  std::vector<Picture> pictures;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    Picture p;
    p.file.assign(std::istreambuf_iterator<char>(in), {});
    std::vector<uint8_t> rgba;
    // A file libspng cannot decode is left out of both libraries' timings and the printed count.
    if (!SpngDecode(p.file, &rgba, &p.width, &p.height)) continue;
    p.rgb.resize(size_t{p.width} * p.height * 3);
    // Drops alpha without blending: pixel 2 moves from bytes 8-10 to bytes 6-8.
    for (size_t k = 0, n = size_t{p.width} * p.height; k < n; ++k) std::memcpy(&p.rgb[3 * k], &rgba[4 * k], 3);
    pictures.push_back(std::move(p));
  }
  std::vector<uint8_t> rgba;
  uint32_t w, h;
  auto t = Clock::now();
  for (const Picture& p : pictures) SpngDecode(p.file, &rgba, &w, &h);
  const double spngDecode = Seconds(t);
  t = Clock::now();
  for (const Picture& p : pictures) PngDecode(p.file, &rgba);
  const double pngDecode = Seconds(t);
  size_t spngBytes = 0, pngBytes = 0;
  t = Clock::now();
  for (const Picture& p : pictures) spngBytes += SpngEncode(p, level);
  const double spngEncode = Seconds(t);
  t = Clock::now();
  for (const Picture& p : pictures) pngBytes += PngEncode(p, level);
  const double pngEncode = Seconds(t);
  std::printf("%zu files\n", pictures.size());
  // Ratios above 1 mean libpng took longer: 0.5 s against 1.0 s prints 2.00.
  std::printf("decode  libspng %.3f s  libpng %.3f s  libpng/libspng %.2f\n", spngDecode, pngDecode, pngDecode / spngDecode);
  std::printf("encode  libspng %.3f s %zu bytes  libpng %.3f s %zu bytes  libpng/libspng %.2f time, %.3f size\n",
              spngEncode, spngBytes, pngEncode, pngBytes, pngEncode / spngEncode, double(pngBytes) / spngBytes);
  return 0;
}
