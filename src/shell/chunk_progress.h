// The chunk coders' progress row, turned into the part of the current file on the progress line
// of the command line: the row's box gives the first mark's column, each mark one chunk done of the
// marks that fill the row to column 29. For the length of the object, and only while a progress
// line is up; the row's own drawing (on the screen) is not involved.
#pragma once

#include <algorithm>

#include "compress/chunks.h"
#include "platform/progress_line.h"

namespace velk {

class ChunkProgress {
 public:
  explicit ChunkProgress(bool on) : on_(on) {
    if (on_) previous_ = SetProgressDisplay({Box, Mark});
  }
  ~ChunkProgress() {
    if (on_) SetProgressDisplay(previous_);
  }
  ChunkProgress(const ChunkProgress&) = delete;
  ChunkProgress& operator=(const ChunkProgress&) = delete;

 private:
  static inline int16_t start_ = 0;
  static void Box(int16_t start) { start_ = start; }
  static void Mark(int16_t p) {
    platform::ProgressLinePartly((p - start_ + 1.0) / std::max(1, 30 - start_));
  }

  bool on_;
  ProgressDisplay previous_;
};

}  // namespace velk
