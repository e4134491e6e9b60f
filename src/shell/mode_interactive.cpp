#include <cstdio>

#include "platform/terminal_io.h"
#include "shell/mainscreen.h"
#include "shell/modes.h"

namespace velk {

int RunInteractive() {
  std::fputs("velk: the interactive screen is not available yet\n", stderr);
  return 0;
}

}  // namespace velk
