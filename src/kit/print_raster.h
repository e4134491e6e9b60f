// What the three print operations share: the checks of the print area, the picture scaled and
// halftoned into printer rows with its frame, the progress count, PackBits and the output stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kit/halftone.h"
#include "kit/image.h"
#include "kit/print.h"

namespace velk::kit::printing {

// The print area in printer dots.
struct Geometry {
  int left = 0;    // dots from the left edge of the printable page
  int top = 0;     // dots from its top
  int width = 0;   // dots across the area
  int height = 0;  // rows of the area
};

// Converts the area to dots at `dpi`; 0, or -1 when the area is empty or negative, narrower or
// shorter than the frame, wider than 8 inches or longer than 11.
int AreaToDots(const PrintArea& area, int dpi, int frame, Geometry* geometry);

// Whether `dpi` is one of `accepted`.
bool Accepts(std::initializer_list<int> accepted, int dpi);

// The halftone mode in effect: a 1-bit image always prints with mode 1.
int EffectiveMode(const imgdes& image, int mode);

// 0 when the image can be read (bits per pixel 1, 8 or 24 and rows present), else its code.
int CheckImage(const imgdes* image);

// The picture scaled into the area and halftoned: row after row of dot planes, the frame drawn
// solid over the area's edges in every plane. One plane of black dots for modes 0 and 1; three
// planes, cyan, magenta and yellow, for modes 2 and 3.
class Raster {
 public:
  Raster(const imgdes& image, const Geometry& geometry, int mode, int frame);

  int Planes() const { return planes_; }
  int RowBytes() const { return rowBytes_; }
  // The dots of the next row of the area for each plane (RowBytes() bytes, MSB first); rows are
  // produced from the top of the area down. Returns false after the last row.
  bool NextRow(std::vector<std::vector<uint8_t>>* planes);

 private:
  void SourceRow(int y, uint8_t* values) const;  // one image row as ink values, planes_ a pixel

  const imgdes& image_;
  Geometry geometry_;
  int frame_;
  int planes_;
  int rowBytes_;
  int row_ = 0;
  std::vector<int> columnStart_, columnEnd_;  // the image columns each dot column averages
  std::vector<uint8_t> source_;               // one image row as ink values
  std::vector<uint32_t> sums_;                // ink summed over the image rows of one printed row
  std::vector<uint8_t> ink_;                  // one printed row of one plane before halftoning
  int cachedFirst_ = -1, cachedLast_ = -1;     // the image rows that sums_ holds
  std::vector<std::unique_ptr<Halftoner>> halftoners_;
};

// Counts the rows sent and calls the progress callback at every tenth: 10 at the start, then 20
// ... 110 after the last row. Stopped() turns true when the callback asked to stop.
class Progress {
 public:
  Progress(PrintProgress callback, int rows);
  void Start();
  void RowsSent(int rows);  // the total sent so far
  bool Stopped() const { return stopped_; }

 private:
  void Call(int value);
  PrintProgress callback_;
  int rows_;
  int tenths_ = 0;
  bool stopped_ = false;
};

// TIFF PackBits (PCL compression mode 2) of `size` bytes, appended to `out`.
void PackBits(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// The number of bytes of `row` up to its last non-zero byte.
size_t TrimmedSize(const uint8_t* row, size_t size);

// Copies `bits` dots from `from` (MSB first) into `to` starting at dot `offset`; `to` must have
// room and be cleared.
void PlaceDots(const uint8_t* from, int bits, int offset, uint8_t* to);

// The standard printer stream, remembering whether it ever refused a byte.
class Output {
 public:
  void Bytes(const void* data, size_t size);
  void Text(const std::string& text) { Bytes(text.data(), text.size()); }
  void Byte(uint8_t b) { Bytes(&b, 1); }
  bool Failed() const { return failed_; }
  // The job's code: -18 when a byte was refused or the last bytes could not be flushed, else 0.
  int Finish();

 private:
  bool failed_ = false;
};

// "\x1b" + group + number + terminator, e.g. Command("*t", 300, 'R') gives ESC * t 3 0 0 R.
std::string Command(const char* group, long number, char terminator);

}  // namespace velk::kit::printing
