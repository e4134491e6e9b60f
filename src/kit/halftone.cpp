#include "kit/halftone.h"

#include <algorithm>
#include <cstring>

namespace velk::kit {
namespace {

// The 8x8 recursive ordered-dither matrix: every threshold 0..63 once, neighbours far apart.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

}  // namespace

int BayerIndex(int x, int y) { return kBayer[y & 7][x & 7]; }

Halftoner::Halftoner(HalftoneMethod method, int width) : method_(method), width_(width) {
  if (method_ == HalftoneMethod::kErrorDiffusion) {
    current_.assign(static_cast<size_t>(width_) + 2, 0);
    next_.assign(static_cast<size_t>(width_) + 2, 0);
  }
}

void Halftoner::Row(const uint8_t* ink, uint8_t* dots) {
  std::memset(dots, 0, (static_cast<size_t>(width_) + 7) / 8);
  if (method_ == HalftoneMethod::kOrdered) {
    // A dot where the ink exceeds the cell's threshold, thresholds spread evenly over 0..255:
    // value v sets the dots of the cells whose (2i + 1) * 255 / 128 lies below v.
    const uint8_t* bayerRow = kBayer[row_ & 7];
    for (int x = 0; x < width_; ++x)
      if (ink[x] * 128 > (2 * bayerRow[x & 7] + 1) * 255) dots[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  } else {
    // Floyd-Steinberg, serpentine: even rows left to right, odd rows right to left.
    std::fill(next_.begin(), next_.end(), 0);
    bool forward = (row_ & 1) == 0;
    int step = forward ? 1 : -1;
    for (int i = 0; i < width_; ++i) {
      int x = forward ? i : width_ - 1 - i;
      int cell = x + 1;
      int value = ink[x] * 16 + current_[static_cast<size_t>(cell)];
      int error;
      if (value >= 128 * 16) {
        dots[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        error = value - 255 * 16;
      } else {
        error = value;
      }
      current_[static_cast<size_t>(cell + step)] += error * 7 / 16;
      next_[static_cast<size_t>(cell - step)] += error * 3 / 16;
      next_[static_cast<size_t>(cell)] += error * 5 / 16;
      next_[static_cast<size_t>(cell + step)] += error - error * 7 / 16 - error * 3 / 16 - error * 5 / 16;
    }
    current_.swap(next_);
  }
  ++row_;
}

}  // namespace velk::kit
