// GIF comments: the hint on the main screen while the current graphic file is a GIF, and the ALT-S
// command that shows the file's comment text on a full text screen.
#include <algorithm>
#include <cstring>

#include "commands/main_commands.h"
#include "commands/picture_commands.h"
#include "graphics/show.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace velk {

void CheckGifFlag() {
  if (iGifFlag) {
    if (iMouse == 0) {
      Display(5, 1, "ALT-S to view comments", 5, 0);
    } else {
      DrawMainButton(*MainButtonFor(kAltS), MainCommandFor(kAltS)->label);
    }
    return;
  }
  SetBackground(0);
  if (iMouse == 0) {
    XYclreol(5, 1);
  } else {
    const BoxGeometry& box = MainButtonFor(kAltS)->box;
    for (int row = box.top; row <= box.bottom; ++row) XYclreol(row, box.left);
  }
}

void GifCommentCommand() {
  if (!GraphicChosen()) return;
  if (!iGifFlag) {
    ErrorMessage("The chosen graphic file is not a GIF.");
    CheckGifFlag();
    return;
  }
  const std::string comments = ReadGifComment(szChosenGraphicFile);
  if (comments.empty()) {
    InfoMessage("There are no comments in this GIF.", 1);
    CheckGifFlag();
    return;
  }

  SaveScreen();
  SetForeground(7);
  SetBackground(0);
  ClearScreen();
  SetForeground(11);
  // The prompt goes on the last row the terminal shows (row 25, or 24 on a terminal of 24 rows,
  // where row 25 is left out); the text fills the rows above it.
  const int promptRow = std::min(platform::kRows, platform::GetConsole().ShownRows());
  int row = 1, column = 1;
  for (const char* p = comments.c_str(); *p; ++p) {
    auto ch = static_cast<unsigned char>(*p);
    if (ch == 13) {
      ++row;
      column = 1;
      continue;
    }
    if (column == 79) {
      ++row;
      column = 1;
    }
    if (row < promptRow || promptRow == platform::kRows) XYChar(row, column, ch);  // rows below are cut off
    ++column;
  }
  Display(promptRow, -1, iMouse != 0 ? "Hit any key or click the mouse to continue." : "Hit any key to continue.",
          15, 1);
  WaitForKeyOrClick();
  RestoreScreen();
}

}  // namespace velk
