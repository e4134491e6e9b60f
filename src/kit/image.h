// The imaging kit's image descriptor and image store.
//
// Pixels are held row by row, top row first. A row holds `bytesPerRow` bytes:
//   1 bit:  8 pixels a byte, the leftmost in the most significant bit; bit value = palette index
//   8 bits: one palette index a pixel
//   24 bits: three bytes a pixel in the order red, green, blue
// Rows are not padded beyond the last whole byte. Palettes are 256 entries of red, green, blue.
//
// A picture with transparency may carry an alpha plane besides: one byte a pixel (0 clear, 255
// opaque), `width` bytes a row, top row first, reserved from the same store and released with the
// image. An opaque picture carries none, so that it costs nothing and is written as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velk::kit {

// Result codes of the kit (0 is success).
enum KitResult : int {
  kOk = 0,
  kBadSize = -1,         // width or length zero, or a bad print area
  kOpenError = -4,       // the file cannot be opened
  kBadResolution = -5,   // a printer resolution or mode that the printer does not accept
  kBadTiff = -6,
  kBadBmpData = -9,
  kCreateError = -10,    // the target file cannot be created
  kNoMemory = -14,       // no conventional memory for work buffers
  kBadPcx = -16,
  kBadGif = -17,
  kPrinterError = -18,   // the printer stream refused a byte
  kBadTga = -25,
  kBadDepth = -26,       // bits per pixel not accepted
  kBadBmp = -27,
  kBadJpeg = -43,
  kCutShort = -45,       // the file ends before its picture does; the image holds the part read
  kUnknownType = -60,    // the file's name gives none of the table's types
  kNoXms = -32,          // no extended memory driver
  kNoEms = -33,          // no expanded memory driver
  kNoDiskRoom = -34,     // no room for the disk-based image
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

enum class MemoryKind : uint8_t { kNone, kConventional, kDisk };

struct imgdes {
  uint8_t* ibuff = nullptr;  // the pixel rows
  int width = 0;
  int length = 0;            // number of rows
  int bpp = 0;               // 1, 8 or 24
  size_t bytesPerRow = 0;
  Rgb palette[256];
  int colors = 0;            // palette entries in use (0 for 24-bit images)
  int transparent = -1;      // the palette index of 8-bit pixels that show what is behind (GIF), or -1
  MemoryKind kind = MemoryKind::kNone;
  size_t mappedSize = 0;     // bytes of pixel memory reserved (for a disk image, the mapping)
  uint8_t* alpha = nullptr;  // the alpha plane, or nullptr: every pixel opaque (but `transparent`)
  // The colours under the alpha are already laid over black by it (premultiplied), as the loaders
  // of formats that were always shown so (PNG, TIFF, WebP) hold them; else they are the colours
  // as stored (BMP, TGA).
  bool alphaOverBlack = false;

  uint8_t* Row(int y) { return ibuff + static_cast<size_t>(y) * bytesPerRow; }
  const uint8_t* Row(int y) const { return ibuff + static_cast<size_t>(y) * bytesPerRow; }
  uint8_t* AlphaRow(int y) { return alpha + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint8_t* AlphaRow(int y) const { return alpha + static_cast<size_t>(y) * static_cast<size_t>(width); }
};

// Bytes of one row of an image `width` pixels wide at `bpp` bits per pixel.
size_t RowBytes(int width, int bpp);

// The four allocators: 0 reserved; -26 bits per pixel not 1, 8 or 24; -1 width or length zero or
// negative; another negative code when that kind of memory has no room.
int xmallocimage(imgdes* image, int width, int length, int bpp);  // no XMS driver: always fails
int emallocimage(imgdes* image, int width, int length, int bpp);  // no EMS driver: always fails
int cmallocimage(imgdes* image, int width, int length, int bpp);  // heap
int fmallocimage(imgdes* image, int width, int length, int bpp);  // a mapped file in $VELKTMP
// Releases the image's pixels (memory the store reserved) and its alpha plane.
int freeimage(imgdes* image);

// Gives `image` an alpha plane of its size, every pixel clear (0), from the store's memory (counted
// with the heap images and their cap): 0, kNoMemory, or kBadSize for an image without a size. A
// plane it had is kept (cleared).
int ReserveAlpha(imgdes* image);
// Releases the alpha plane alone (the picture becomes opaque).
void FreeAlpha(imgdes* image);
// Releases the alpha plane when every pixel of it is opaque (255), or, with `zeroIsOpaque`, when
// every pixel is 0 (a writer that left the byte unused). True when the image has a plane after.
bool KeepAlphaIfUsed(imgdes* image, bool zeroIsOpaque);

// The image store's own accounting: images reserved and not yet released (every kind).
int LiveImages();

// Caps the bytes that heap images may take together (0: no cap but the store's limit on one
// image). Heap images beyond it fail as on a machine with little conventional memory, so that the
// disk images' fallback can be exercised.
void LimitConventionalMemory(uint64_t bytes);

// Memory queries.
uint16_t cmavailable();  // free conventional memory in 16-byte paragraphs (capped)
int16_t emavailable();   // free expanded memory in 16 KB pages (none: 0)
int16_t xmavailable();   // free extended memory in KB (capped at 32,767)
int32_t fmavailable();   // room for disk-based images in bytes

// The machine's memory that programs may still take (MemAvailable), in bytes.
uint64_t FreeMemoryBytes();

}  // namespace velk::kit
