// The GIF reader on any bytes: information, loading and the comment reader must never crash, hang
// or touch memory outside their buffers. Whatever the kit's LZW decoder accepts, giflib's own
// decoder must decode to the same pixels (giflib also turns some invalid codes into pixels, which
// the kit refuses). A picture that loads is saved and must read back to the same pixels and
// colours.
#include <gif_lib.h>

#include <vector>

#include "fuzz_gif_jpeg_tiff.h"

using namespace velk::kit;
using namespace velk::kit::fuzzing;

namespace {

struct GiflibImage {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

GiflibImage DecodeWithGiflib(const char* file) {
  GiflibImage out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file, &error);
  if (!gif) return out;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      bool ok = true;
      while (block && ok) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
      if (!ok) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    out.width = gif->Image.Width;
    out.height = gif->Image.Height;
    if (out.width == 0 || out.height == 0 || uint64_t(out.width) * out.height > kMaxPixels) break;
    out.pixels.resize(size_t(out.width) * out.height);
    bool ok = true;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    bool interlaced = gif->Image.Interlace;
    for (int pass = 0; pass < (interlaced ? 4 : 1) && ok; ++pass)
      for (int y = interlaced ? kStart[pass] : 0; y < out.height && ok; y += interlaced ? kStep[pass] : 1)
        ok = DGifGetLine(gif, &out.pixels[size_t(y) * out.width], out.width) == GIF_OK;
    out.ok = ok;
    break;
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* file = InputFile(data, size);
  char comment[2000] = "x";
  getgifcomment(file, comment, sizeof comment);
  if (std::strlen(comment) >= sizeof comment) __builtin_trap();
  imgdes image;
  bool loaded = InfoAndLoad(file, gifinfo, loadgif, &image);
  GiflibImage theirs = DecodeWithGiflib(file);
  if (loaded) {
    if (!theirs.ok || theirs.width != image.width || theirs.height != image.length ||
        std::memcmp(theirs.pixels.data(), image.ibuff, theirs.pixels.size()) != 0)
      __builtin_trap();
  }
  if (!loaded) return 0;
  if (image.colors < 1 || image.colors > 256) __builtin_trap();
  std::string out = OutputFile("again.gif");
  if (savegif(out.c_str(), &image) != kOk) __builtin_trap();
  imgdes back;
  if (!InfoAndLoad(out.c_str(), gifinfo, loadgif, &back)) __builtin_trap();
  if (!SamePixels(image, back) || !SameColours(image, back, image.colors)) __builtin_trap();
  freeimage(&back);
  std::remove(out.c_str());
  freeimage(&image);
  return 0;
}
