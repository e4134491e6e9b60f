// The interactive run: the full-screen terminal is opened here, after the memory report, and put
// back when the main screen ends; the session itself (start-up, main screen, shutdown) lives in
// shell/mainscreen.cpp.
#include <cstdio>
#include <string>

#include "platform/terminal_console.h"
#include "platform/terminal_io.h"
#include "shell/mainscreen.h"
#include "shell/modes.h"

namespace velk {

int RunInteractive() {
  std::string error;
  if (!platform::InstallTerminalConsole(&error)) {
    std::fprintf(stderr, "velk: the interactive screen can't start: %s\n", error.c_str());
    return 1;
  }
  int code = InteractiveSession(platform::RestoreTerminalOnSignal);
  platform::ShutdownTerminalConsole();
  if (code == 1) {
    platform::ConsoleWrite(EnvironmentRefusal());
    std::fflush(stdout);
  }
  return code;
}

}  // namespace velk
