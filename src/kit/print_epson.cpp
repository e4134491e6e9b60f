// Epson 24-pin dot-matrix printers, ESC/P bit-image graphics at 180 dots per inch: the picture
// goes in bands of 24 rows, each column of a band three bytes, top dot in the high bit.
#include <new>

#include "kit/print.h"
#include "kit/print_raster.h"

namespace velk::kit {
namespace {

using namespace printing;

// Rows in a band. Three bytes a column hold exactly this many pins, and the line feeds below use
// the same 24 (0x18).
constexpr int kPins = 24;

// Up to 24 rows from Raster are laid in band, turned into columns in data and sent. The mode must
// be 0 or 1, since only plane 0 of each row is read.
int SendEpson(const imgdes& image, const Geometry& geometry, int mode, int frame, PrintProgress progress) {
  Raster raster(image, geometry, mode, frame);
  const int columns = geometry.left + geometry.width;
  std::vector<std::vector<uint8_t>> dots;
  std::vector<std::vector<uint8_t>> band(kPins, std::vector<uint8_t>(static_cast<size_t>(columns + 7) / 8));
  std::vector<uint8_t> data(static_cast<size_t>(columns) * 3);

  Output out;
  out.Text("\x1b@");          // initialise
  out.Text("\x1b" "3\x18");   // line spacing 24/180 inch
  // The feed takes a single byte, so a deep top margin goes in pieces: 600 dots become 255, 255
  // and 90.
  for (int top = geometry.top; top > 0; top -= 255) {
    out.Text("\x1bJ");        // feed n/180 inch
    out.Byte(static_cast<uint8_t>(top > 255 ? 255 : top));
  }

  Progress count(progress, geometry.height);
  count.Start();
  int sent = 0;
  while (!count.Stopped() && !out.Failed() && sent < geometry.height) {
    int rows = 0;
    // A last band of fewer than 24 rows must not keep dots of the band before it.
    for (auto& r : band) std::fill(r.begin(), r.end(), 0);
    // The pin count is tested first, because NextRow would otherwise use up a row that has no
    // place in this band.
    while (rows < kPins && raster.NextRow(&dots)) {
      PlaceDots(dots[0].data(), geometry.width, geometry.left, band[static_cast<size_t>(rows)].data());
      ++rows;
    }
    int used = 0;
    for (int c = 0; c < columns; ++c) {
      uint8_t column[3] = {0, 0, 0};
      // Turns rows into a column: pin 0 sets 0x80 in the first byte, pin 9 sets 0x40 in the
      // second.
      for (int pin = 0; pin < kPins; ++pin)
        if (band[static_cast<size_t>(pin)][static_cast<size_t>(c >> 3)] & (0x80 >> (c & 7)))
          column[pin / 8] |= static_cast<uint8_t>(0x80 >> (pin % 8));
      data[3 * static_cast<size_t>(c)] = column[0];
      data[3 * static_cast<size_t>(c) + 1] = column[1];
      data[3 * static_cast<size_t>(c) + 2] = column[2];
      if (column[0] | column[1] | column[2]) used = c + 1;
    }
    // Blank columns at the right are left out, and a wholly blank band is only fed. The column
    // count goes low byte first: 1440 becomes 0xA0, 0x05.
    if (used > 0) {
      const uint8_t head[] = {0x1b, '*', 39, static_cast<uint8_t>(used & 0xFF), static_cast<uint8_t>(used >> 8)};
      out.Bytes(head, sizeof head);
      out.Bytes(data.data(), static_cast<size_t>(used) * 3);
    }
    out.Text("\r\x1bJ\x18");  // back to the left edge, feed one band
    sent += rows;
    count.RowsSent(sent);
  }
  // A job stopped by the callback also ends here, with 0 if the printer took every byte.
  return out.Finish();
}

}  // namespace

int printimageepson24(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                      PrintProgress progress) {
  if (!image) return kBadSize;
  mode = EffectiveMode(*image, mode);
  if (dpi != 180 || (mode != 0 && mode != 1)) return kBadResolution;
  if (int check = CheckImage(image); check != kOk) return check;
  if (image->bpp == 24) return kBadDepth;
  Geometry geometry;
  if (int check = AreaToDots(area, dpi, frame, &geometry); check != kOk) return check;
  try {
    return SendEpson(*image, geometry, mode, frame, progress);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace velk::kit
