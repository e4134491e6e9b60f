// velkkeys: opens the terminal console, draws a frame and the 16 colours, and writes the code of
// every key it receives (and every left click) onto the screen until ESC. For checking a terminal's
// keys and colours by hand, and for the end-to-end test of the terminal console.
//
//   velkkeys [-nomouse]   the full screen
//   velkkeys -abort       the full screen, ended by abort() at the first key (a fatal error)
//   velkkeys -plain       the console of the command-line modes: one line per key on standard
//                         output, the terminal raw only while a key is waited for
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/plain_console.h"
#include "platform/terminal_console.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/screen.h"

using namespace velk;

namespace {

constexpr int kFirstLogRow = 8, kLastLogRow = 22;
std::vector<std::string> gLog;

void ShowLog() {
  int rows = kLastLogRow - kFirstLogRow + 1;
  size_t first = gLog.size() > static_cast<size_t>(rows) ? gLog.size() - rows : 0;
  for (int r = 0; r < rows; ++r) {
    SetBackground(0);
    SetForeground(7);
    XYclreol(kFirstLogRow + r, 3);
    SetForeground(11);
    XYChar(kFirstLogRow + r, 80, 186);  // the clearing took the frame's right edge
    size_t i = first + r;
    if (i < gLog.size()) Display(kFirstLogRow + r, 3, gLog[i], 15, 0);
  }
}

void Log(const std::string& line) {
  gLog.push_back(line);
  ShowLog();
}

void DrawScreen() {
  DrawBox(11, 1, 1, 24, 80, " velkkeys ");
  Display(2, 3, "Each key's code appears below; ESC ends.", 14, 0);
  for (int c = 0; c < 16; ++c) {
    char text[8];
    std::snprintf(text, sizeof text, "%2d", c);
    DisplayBackground(3, 3 + 4 * c, text, c, c == 0 ? 7 : 0, 0);
  }
  Display(4, 3, "Glyphs:", 7, 0);
  SetForeground(10);
  SetBackground(0);
  const int glyphs[] = {201, 205, 187, 186, 200, 188, 219, 240, 251, 30, 31, 1, 2, 3, 4, 5, 6, 127};
  int column = 11;
  for (int g : glyphs) XYChar(4, column++, g);
  Display(5, 3, "Blinking text", 12, 1);
  char pid[40];
  std::snprintf(pid, sizeof pid, "pid %d", static_cast<int>(getpid()));
  Display(6, 3, pid, 8, 0);
  SetForeground(11);
  XYChar(7, 1, 204);
  for (int c = 2; c < 80; ++c) XYChar(7, c, 205);
  XYChar(7, 80, 185);
  ShowLog();
}

}  // namespace

int PlainKeys() {
  platform::InstallConsole(std::make_unique<platform::PlainConsole>());
  std::printf("plain: waiting\n");
  std::fflush(stdout);
  for (;;) {
    int key = GetKey();
    std::printf("plain key %d\n", key);
    std::fflush(stdout);
    if (key == 27) return 0;
  }
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-plain") == 0) return PlainKeys();
  bool wantMouse = !(argc > 1 && std::strcmp(argv[1], "-nomouse") == 0);
  bool abortOnKey = argc > 1 && std::strcmp(argv[1], "-abort") == 0;
  std::string error;
  if (!platform::InstallTerminalConsole(&error)) {
    std::fprintf(stderr, "velkkeys: %s\n", error.c_str());
    return 1;
  }
  auto& console = platform::GetConsole();
  iMouse = 0;
  if (wantMouse) {
    CheckForMouse(&iMouse);
    if (iMouse) MouseCursor(1);
  }
  CursorOff();
  DrawScreen();
  Log(iMouse ? "mouse: yes" : "mouse: no");
  for (;;) {
    if (console.KeyWaiting()) {
      int key = GetKey();
      if (abortOnKey) std::abort();
      Log("key " + std::to_string(key));
      if (key == 27) break;
    } else if (iMouse != 0 && ReadMouse() == 1) {
      Log("click row " + std::to_string(iMouseRow) + " column " + std::to_string(iMouseColumn));
    } else {
      console.Delay(15);
    }
  }
  platform::ShutdownTerminalConsole();
  std::printf("velkkeys: done\n");
  return 0;
}
