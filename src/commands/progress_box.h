// The "PROGRESS" box and its row of marks on the screen, for the chunk coders' progress.
#pragma once

#include <cstdint>

#include "compress/chunks.h"

namespace velk {

void DrawProgressBoxOnScreen(int16_t start);
void DrawProgressMarkOnScreen(int16_t p);

// Draws the coders' progress on the screen while it exists, and puts the display that was set
// before back when it goes.
class ScreenProgress {
 public:
  ScreenProgress() : previous_(SetProgressDisplay({DrawProgressBoxOnScreen, DrawProgressMarkOnScreen})) {}
  ScreenProgress(const ScreenProgress&) = delete;
  ScreenProgress& operator=(const ScreenProgress&) = delete;
  ~ScreenProgress() { SetProgressDisplay(previous_); }

 private:
  ProgressDisplay previous_;
};

}  // namespace velk
