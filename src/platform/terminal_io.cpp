#include "platform/terminal_io.h"

#include <unistd.h>

#include <cstdio>

namespace velk::platform {

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ConsoleWrite(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void ClearTerminal() {
  if (!StdoutIsTerminal()) return;
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

void ResetTextMode() {
  if (!StdoutIsTerminal()) return;
  // Leave the alternate screen and any graphics a viewer drew, show the cursor, clear.
  std::fputs("\033[?1049l\033[?25h\033[0m\033[H\033[2J", stdout);
  std::fflush(stdout);
}

void TerminalBell() {
  if (isatty(STDOUT_FILENO) == 1 || isatty(STDERR_FILENO) == 1) {
    int fd = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : STDERR_FILENO;
    ssize_t ignored = write(fd, "\a", 1);
    (void)ignored;
  }
}

}  // namespace velk::platform
