#include <cstdio>

#include "shell/modes.h"

namespace velk {

static int NotYet(const char* what) {
  std::fprintf(stderr, "velk: %s is not available yet\n", what);
  return 0;
}

int RunConversion(const Arguments&) { return NotYet("batch conversion (-c)"); }
int RunSlideShow(const Arguments&) { return NotYet("the slide show (-s)"); }
int RunViewing(const Arguments&) { return NotYet("viewing"); }

}  // namespace velk
