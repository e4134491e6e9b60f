#include <cstdio>

#include "shell/modes.h"

namespace velk {

int RunPrint(const Arguments&) {
  std::fputs("velk: printing (-p) is not available yet\n", stderr);
  return 1;
}

}  // namespace velk
