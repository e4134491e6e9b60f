#include "ui/messages.h"

#include "platform/console.h"
#include "platform/files.h"
#include "ui/keys.h"
#include "ui/reporter.h"
#include "ui/screen.h"

namespace velk {

void DeleteLog() { DeleteFile(kLogName); }

void ErrorMessage(const std::string& text) { CurrentReporter().Error(text); }

void InfoMessage(const std::string& text, int wait) { CurrentReporter().Info(text, wait); }

void WaitForKeyOrClick() {
  while (MouseKey() == 0) platform::GetConsole().Delay(10);  // polled, without burning the CPU
}

void CantOpen(Reporter& to, const std::string& name) { to.Error("Can't open " + name + "."); }

void CantDisplay(Reporter& to, const std::string& name) {
  to.Error("Velk can't display " + name + " on your video card.");
}

void CantOpen(const std::string& name) { CantOpen(CurrentReporter(), name); }

void CantDisplay(const std::string& name) { CantDisplay(CurrentReporter(), name); }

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
