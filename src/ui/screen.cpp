#include "ui/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "state/globals.h"

namespace velk {
namespace {

uint8_t gAttribute = 0x07;
int gMouseLevel = -1;             // the mouse driver's show counter: visible at 0
uint16_t gCursorShape = 0x0607;   // start scan line 6, end 7: the normal underline cursor
constexpr uint16_t kHiddenShape = 0x2000;  // start line 32, end 0

platform::CellBuffer& Screen() { return platform::GetConsole().screen; }

void HideMouse() {
  if (iMouse != 0) MouseCursor(0);
}
void ShowMouse() {
  if (iMouse != 0) MouseCursor(1);
}

// Writes text from the cursor; past column 80 it goes on in the next row (no clipping), and it
// stops at the end of the screen.
void PutText(const std::string& text) {
  auto& s = Screen();
  for (unsigned char ch : text) {
    if (!platform::CellBuffer::Inside(s.cursorRow, s.cursorColumn)) break;
    s.At(s.cursorRow, s.cursorColumn) = {ch, gAttribute};
    if (++s.cursorColumn > platform::kColumns) {
      s.cursorColumn = 1;
      ++s.cursorRow;
    }
  }
}

int CentredColumn(int column, const std::string& text) {
  if (column != -1) return column;
  int c = (80 - static_cast<int>(text.size())) / 2;
  return c < 1 ? 1 : c;  // a text of 79 or more characters stays on its row
}

}  // namespace

void SetForeground(int colour) { gAttribute = static_cast<uint8_t>((gAttribute & 0x70) | (colour & 0x8F)); }
void SetBackground(int colour) { gAttribute = static_cast<uint8_t>((gAttribute & 0x8F) | ((colour & 7) << 4)); }
uint8_t CurrentAttribute() { return gAttribute; }

void GotoXY(int row, int column) {
  auto& s = Screen();
  s.cursorRow = row;
  s.cursorColumn = column;
}

void XYChar(int row, int column, int character) {
  if (!platform::CellBuffer::Inside(row, column)) return;
  Screen().At(row, column) = {static_cast<uint8_t>(character), gAttribute};
  GotoXY(row, column + 1);
}

void XYclreol(int row, int column) {
  if (row < 1 || row > platform::kRows) return;
  for (int c = std::max(column, 1); c <= platform::kColumns; ++c) Screen().At(row, c) = {' ', gAttribute};
  GotoXY(row, column);
}

void DisplayBackground(int row, int column, const std::string& text, int foreground, int background,
                       int blink) {
  column = CentredColumn(column, text);
  HideMouse();
  GotoXY(row, column);
  SetBackground(background);
  SetForeground(foreground + (blink ? 128 : 0));
  PutText(text);
  ShowMouse();
}

void Display(int row, int column, const std::string& text, int colour, int blink) {
  DisplayBackground(row, column, text, colour, 0, blink);
}

void DrawBox(int colour, int top, int left, int bottom, int right, const std::string& title) {
  HideMouse();
  SetForeground(colour);
  SetBackground(0);
  XYChar(top, left, 201);
  for (int c = left + 1; c < right; ++c) XYChar(top, c, 205);
  XYChar(top, right, 187);
  XYChar(bottom, left, 200);
  for (int c = left + 1; c < right; ++c) XYChar(bottom, c, 205);
  XYChar(bottom, right, 188);
  for (int r = top + 1; r < bottom; ++r) {
    XYChar(r, left, 186);
    XYChar(r, right, 186);
  }
  if (!title.empty())
    Display(top, left + (right - left - static_cast<int>(title.size())) / 2 + 1, title, colour, 0);
  ShowMouse();
}

void DrawFilledBox(int frameColour, int fillColour, int top, int left, int bottom, int right,
                   const std::string& title) {
  HideMouse();
  DrawBox(frameColour, top, left, bottom, right, title);
  SetForeground(fillColour);
  for (int r = top + 1; r < bottom; ++r)
    for (int c = left + 1; c < right; ++c) XYChar(r, c, 219);
  ShowMouse();
}

void AddButton(int top, int left, int bottom, int arrowColumn, int colour) {
  Display(top, left + 1, std::string{'[', static_cast<char>(240), ']'}, colour, 0);
  XYChar((top + bottom) / 2 - 1, arrowColumn, 30);
  XYChar((top + bottom) / 2, arrowColumn, 31);
}

void WipeScreen() {
  HideMouse();
  SetBackground(0);
  XYclreol(1, 45);
  XYclreol(2, 45);
  XYclreol(3, 50);
  XYclreol(4, 50);
  for (int r = 5; r <= 13; ++r) XYclreol(r, 1);
  ShowMouse();
}

void SaveScreen() {
  HideMouse();
  auto& s = Screen();
  for (int i = 0; i < platform::kRows * platform::kColumns; ++i) {
    ScreenContents[2 * i] = s.cells[i].ch;
    ScreenContents[2 * i + 1] = s.cells[i].attr;
  }
}

void RestoreScreen() {
  auto& s = Screen();
  for (int i = 0; i < platform::kRows * platform::kColumns; ++i)
    s.cells[i] = {ScreenContents[2 * i], ScreenContents[2 * i + 1]};
  ShowMouse();
}

void CursorOff() {
  iCursor = static_cast<int16_t>(gCursorShape);
  gCursorShape = kHiddenShape;
  Screen().cursorVisible = false;
}

void CursorOn() {
  gCursorShape = static_cast<uint16_t>(iCursor);
  // A start line with bit 5 set (32 and up) hides the cursor, as on the video card.
  Screen().cursorVisible = (gCursorShape & 0x2000) == 0;
}

void Bell() {
  auto& console = platform::GetConsole();
  console.Beep();
  console.Delay(300);
}

void MouseCursor(int flag) {
  if (flag) {
    if (gMouseLevel < 0) ++gMouseLevel;
  } else {
    --gMouseLevel;
  }
  platform::GetConsole().SetMouseCursorVisible(gMouseLevel == 0);
}

void ClearScreen() {
  Screen().Clear(gAttribute);
  GotoXY(1, 1);
}

void TeletypeWrite(const std::string& text) {
  auto& s = Screen();
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++s.cursorRow;
    } else if (ch == '\r') {
      s.cursorColumn = 1;
    } else {
      if (s.cursorColumn > platform::kColumns) {
        s.cursorColumn = 1;
        ++s.cursorRow;
      }
      if (s.cursorRow > platform::kRows) s.cursorRow = platform::kRows + 1;
      if (s.cursorRow <= platform::kRows) {
        s.At(s.cursorRow, s.cursorColumn) = {ch, gAttribute};
        ++s.cursorColumn;
        continue;
      }
    }
    if (s.cursorRow > platform::kRows) {
      // Scroll the screen up one row, as the console did at its bottom.
      std::memmove(&s.cells[0], &s.cells[platform::kColumns],
                   sizeof(platform::Cell) * platform::kColumns * (platform::kRows - 1));
      for (int c = 1; c <= platform::kColumns; ++c) s.At(platform::kRows, c) = {' ', gAttribute};
      s.cursorRow = platform::kRows;
      if (ch != '\n' && ch != '\r') {
        s.At(s.cursorRow, s.cursorColumn) = {ch, gAttribute};
        ++s.cursorColumn;
      }
    }
  }
}

}  // namespace velk
