// The coders' progress drawn as the screen's PROGRESS box while a command runs.
#pragma once

#include "compress/chunks.h"
#include "ui/progress_box.h"

namespace velk {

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
