// The progress row of the chunk coders, drawn by whoever set a display: the screen's commands set
// theirs, and without one (the command-line modes) nothing is drawn.
#include "compress/chunks.h"

namespace velk {
namespace {

ProgressDisplay& Display() {
  static ProgressDisplay display;
  return display;
}

}  // namespace

ProgressDisplay SetProgressDisplay(ProgressDisplay display) {
  ProgressDisplay previous = Display();
  Display() = display;
  return previous;
}

void DrawProgressBox(int16_t start) {
  if (auto box = Display().box) box(start);
}

void DrawProgressMark(int16_t p) {
  if (auto mark = Display().mark) mark(p);
}

}  // namespace velk
