#include "ui/key_help.h"

#include <algorithm>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace velk {
namespace {

constexpr int kFrameColour = 11, kKeyColour = 11, kTextColour = 14, kHintColour = 7;
constexpr char kClose[] = "Any key or click closes this box";
constexpr int kGap = 3;  // between the two columns

}  // namespace

int ShowKeyHelp(const std::string& title, std::span<const KeyHelpLine> lines) {
  auto& console = platform::GetConsole();
  const int lastRow = std::min(platform::kRows - 1, console.ShownRows());  // the frame stays on screen
  const int n = static_cast<int>(lines.size());
  // Rows inside the frame: the lines, a blank row and the closing hint.
  const int most = lastRow - 4;
  const int columns = n > most ? 2 : 1;
  const int perColumn = std::min((n + columns - 1) / columns, most);
  size_t keyWidth = 0, textWidth = 0;
  for (const KeyHelpLine& l : lines) {
    keyWidth = std::max(keyWidth, l.key.size());
    textWidth = std::max(textWidth, l.text.size());
  }
  // The widest the screen allows: two margins, the frame and the gap between columns.
  const int room = (platform::kColumns - 4 - (columns - 1) * kGap) / columns;
  const int columnWidth = std::min(static_cast<int>(keyWidth + 1 + textWidth), room);
  const int width = std::max(columns * columnWidth + (columns - 1) * kGap + 4, static_cast<int>(sizeof kClose) + 3);
  const int height = perColumn + 4;
  // Under the status lines where it fits there, else as high as it must.
  const int top = 5 + height - 1 <= lastRow ? 5 : std::max(1, lastRow - height + 1);
  const int left = (platform::kColumns - width) / 2 + 1;
  const int bottom = top + height - 1, right = left + width - 1;

  const platform::CellBuffer before = console.screen;
  SetBackground(0);
  for (int r = top; r <= bottom; ++r) Display(r, left, std::string(static_cast<size_t>(width), ' '), 7, 0);
  DrawBox(kFrameColour, top, left, bottom, right, title);
  for (int i = 0; i < n && i < perColumn * columns; ++i) {
    int row = top + 1 + i % perColumn;
    int column = left + 2 + (i / perColumn) * (columnWidth + kGap);
    const KeyHelpLine& l = lines[static_cast<size_t>(i)];
    Display(row, column, l.key, kKeyColour, 0);
    size_t textRoom = static_cast<size_t>(std::max(columnWidth - static_cast<int>(keyWidth) - 1, 0));
    Display(row, column + static_cast<int>(keyWidth) + 1, FitText(l.text, textRoom), kTextColour, 0);
  }
  Display(bottom - 1, left + (width - static_cast<int>(sizeof kClose - 1)) / 2, kClose, kHintColour, 0);

  const int16_t screen = iScreen;
  iScreen = -1;  // a click anywhere closes the box
  int key = WaitForKeyOrClick();
  iScreen = screen;
  console.screen = before;
  console.Present();
  return key;
}

}  // namespace velk
