#include "ui/messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/terminal_io.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace velk {

void DeleteLog() { DeleteFile(kLogName); }

namespace {

// The widest text that, centred, stays inside the message box's frame (columns 3 to 78).
constexpr size_t kBoxText = 74;

// A longer text (a long path) loses its middle: its beginning and its end, where the problem is
// named, stay readable and the frame stays whole.
std::string FitBox(const std::string& text) {
  if (text.size() <= kBoxText) return text;
  const size_t head = (kBoxText - 3) / 2, tail = kBoxText - 3 - head;
  return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

}  // namespace

void ErrorMessage(const std::string& text) {
  Bell();
  if (iScreenType != 0) {
    platform::ClearTerminal();
    std::fflush(stdout);
    std::fputs("Error detected(details in velk.log)\n", stderr);
    // A link planted under the log's name in a shared directory is not written through.
    int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FILE* log = fd >= 0 ? fdopen(fd, "a") : nullptr) {
      std::fprintf(log, "%s\n", platform::TerminalText(text).c_str());
      std::fclose(log);
    } else if (fd >= 0) {
      close(fd);
    }
    return;
  }
  WipeScreen();
  DrawBox(12, 7, 2, 9, 79, "ERROR!");
  Display(8, -1, FitBox(text), 14, 0);
  Display(11, -1, iMouse ? "Hit any key or click the mouse to continue." : "Hit any key to continue.",
          15, 1);
  iScreen = -1;
  while (MouseKey() == 0) platform::GetConsole().Delay(10);  // polled, without burning the CPU
  WipeScreen();
}

void InfoMessage(const std::string& text, int wait) {
  if (iScreenType != 0) {
    std::printf("%s\n", platform::TerminalText(text).c_str());
    std::fflush(stdout);
    return;
  }
  WipeScreen();
  DrawBox(10, 7, 2, 9, 79, "INFORMATION");
  Display(8, -1, FitBox(text), 14, 0);
  platform::GetConsole().Present();  // the box shows while the caller works
  if (wait) {
    platform::GetConsole().Delay(2000);
    WipeScreen();
  }
}

void CantOpen(const std::string& name) { ErrorMessage("Can't open " + name + "."); }

void CantDisplay(const std::string& name) {
  ErrorMessage("Velk can't display " + name + " on your video card.");
}

int InputBox(int row, int column, char* buffer, int maximum) {
  auto& screen = platform::GetConsole().screen;
  bool boxMode = row != -1;
  if (boxMode) {
    GotoXY(row, column);
    SetForeground(0);
    SetBackground(15);
    CursorOn();
  }
  int count = 0;
  int key;
  for (;;) {
    platform::GetConsole().Present();
    key = GetKey();
    if (key == kEsc) break;
    if (key == kBackspace) {
      if (count > 0) {
        int r = screen.cursorRow, c = screen.cursorColumn - 1;
        if (boxMode) {
          SetForeground(0);
          SetBackground(15);
          XYChar(r, c, ' ');
        }
        GotoXY(r, c);
        --count;
      }
      continue;
    }
    if (key == kReturn) {
      if (boxMode && count == 0)
        Bell();
      else
        buffer[count] = 0;
      break;
    }
    if (count < maximum) {
      uint8_t ch = static_cast<uint8_t>(key & 0xFF);
      XYChar(screen.cursorRow, screen.cursorColumn, ch);
      buffer[count++] = static_cast<char>(ch);
    }
  }
  if (boxMode) CursorOff();
  return key;
}

}  // namespace velk
