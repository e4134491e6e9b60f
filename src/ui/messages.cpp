#include "ui/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/terminal_io.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace velk {

void DeleteLog() { DeleteFile(kLogName); }

namespace {

// The widest text that, centred, stays inside the message box's frame (columns 3 to 78).
constexpr size_t kBoxText = 74;

// A longer text (a long path) loses its middle, at word or path boundaries: its beginning and its
// end, where the problem is named, stay readable and the frame stays whole.
std::string FitBox(const std::string& text) { return FitText(text, kBoxText); }

}  // namespace

void ErrorMessage(const std::string& text) {
  Bell();
  if (iScreenType != 0) {
    platform::ClearTerminal();
    std::fflush(stdout);
    std::fputs("Error detected(details in velk.log)\n", stderr);
    if (FILE* log = std::fopen(kLogName, "a")) {
      std::fprintf(log, "%s\n", platform::TerminalText(text).c_str());
      std::fclose(log);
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

// The text is kept apart from the screen and the field drawn again after each change, so that a
// key that edits the middle of the text (DEL, a character typed after Left) shows the whole result.
// Extended keys never become characters: Left, Right, Home and End move the cursor in the text,
// DEL removes the character under it; any other extended key is ignored.
int InputBox(int row, int column, char* buffer, int maximum) {
  auto& screen = platform::GetConsole().screen;
  bool boxMode = row != -1;
  if (boxMode) {
    GotoXY(row, column);
    SetForeground(0);
    SetBackground(15);
    CursorOn();
  }
  const int startRow = screen.cursorRow, startColumn = screen.cursorColumn;
  std::string text;
  size_t caret = 0;
  size_t drawn = 0;  // how many cells of the field hold text
  auto redraw = [&] {
    if (boxMode) {
      SetForeground(0);
      SetBackground(15);
    }
    // Line mode leaves a cell that no longer holds text as it is, as a BACKSPACE there always did.
    size_t cells = boxMode ? std::max(drawn, text.size()) : text.size();
    for (size_t i = 0; i < cells; ++i) {
      int c = startColumn + static_cast<int>(i);
      if (c > platform::kColumns) break;
      XYChar(startRow, c, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
    }
    drawn = text.size();
    GotoXY(startRow, std::min(startColumn + static_cast<int>(caret), platform::kColumns + 1));
  };
  int key;
  for (;;) {
    platform::GetConsole().Present();
    key = GetKey();
    if (key == kEsc) break;
    if (key == kReturn) {
      if (boxMode && text.empty()) {
        Bell();
      } else {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
      }
      break;
    }
    switch (key) {
      case kBackspace:
        if (caret > 0) text.erase(--caret, 1);
        break;
      case kDel:
        if (caret < text.size()) text.erase(caret, 1);
        break;
      case kLeft:
        if (caret > 0) --caret;
        break;
      case kRight:
        if (caret < text.size()) ++caret;
        break;
      case kHome:
        caret = 0;
        break;
      case kEnd:
        caret = text.size();
        break;
      default:
        if (key < 0 || key > 0xFF) break;  // an extended key types nothing
        if (static_cast<int>(text.size()) < maximum) text.insert(caret++, 1, static_cast<char>(key));
        break;
    }
    // The buffer follows the text as it is typed; it is terminated only by RETURN.
    std::memcpy(buffer, text.data(), text.size());
    redraw();
  }
  if (boxMode) CursorOff();
  return key;
}

}  // namespace velk
