// Halftoning: one plane of ink values (0 no ink ... 255 full ink) turned into printer dots, row by
// row, by error diffusion (scattered dots) or an ordered dither. A flat patch of ink value v gets
// about v/255 of its dots set by either method.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::kit {

enum class HalftoneMethod { kErrorDiffusion, kOrdered };

class Halftoner {
 public:
  Halftoner(HalftoneMethod method, int width);

  // Halftones the next row: `ink` holds `width` values; `dots` receives (width + 7) / 8 bytes,
  // the leftmost dot in the most significant bit, a set bit for a dot of ink. Rows must come in
  // order from the top, since error diffusion carries what it owes into the rows below.
  void Row(const uint8_t* ink, uint8_t* dots);

 private:
  HalftoneMethod method_;
  int width_;
  int row_ = 0;
  // Error diffusion: the error owed to the current row and to the next, in sixteenths, with one
  // spare cell on each side.
  std::vector<int32_t> current_, next_;
};

// The threshold of the 8x8 ordered dither at dot (x, y), 0 to 63.
int BayerIndex(int x, int y);

}  // namespace velk::kit
