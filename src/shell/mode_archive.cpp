#include <cstdio>

#include "shell/modes.h"

namespace velk {

int RunArchiveTool(const Arguments&) {
  std::fputs("velk: -a, -x and -d are not available yet\n", stderr);
  return 1;
}

}  // namespace velk
