#include "ui/messages.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/reporter.h"
#include "ui/screen.h"
#include "ui/text_cells.h"

namespace velk {

void DeleteLog() { DeleteFile(kLogName); }

namespace {
unsigned gErrorsShown = 0;
}  // namespace

unsigned ErrorsShown() { return gErrorsShown; }
void NoteErrorShown() { ++gErrorsShown; }

void ErrorMessage(const std::string& text) { CurrentReporter().Error(text); }

void InfoMessage(const std::string& text, int wait) { CurrentReporter().Info(text, wait); }

int WaitForKeyOrClick() {
  for (;;) {
    if (int key = MouseKey()) return key;
    platform::GetConsole().Delay(10);  // polled, without burning the CPU
  }
}

void CantOpen(Reporter& to, const std::string& name) { to.Error("Can't open " + name + "."); }

void CantDisplay(Reporter& to, const std::string& name) {
  to.Error("Velk can't display " + name + " on your video card.");
}

void CantOpen(const std::string& name) { CantOpen(CurrentReporter(), name); }

void CantDisplay(const std::string& name) { CantDisplay(CurrentReporter(), name); }

bool AskYesNo(const std::string& question) {
  WipeScreen();
  DrawBox(10, 7, 2, 9, 79, "QUESTION");
  DisplayCentred(8, FitText(question, 74), 14);
  int key;
  do {
    key = WaitForKeyOrClick();
  } while (key != 'y' && key != 'Y' && key != 'n' && key != 'N' && key != 27);
  WipeScreen();
  return key == 'y' || key == 'Y';
}

std::string NoMemoryText(const std::string& name) { return "Not enough memory to load " + name + "."; }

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
