/*
 * Draws by changing cells of the console's screen buffer, with one cursor and one attribute shared
 * by all routines, so colours are set before characters are put. PresentIfDue then lets the
 * console show the result. Hiding and showing the mouse pointer works by a count, so drawing
 * routines can call one another. SaveScreen leaves the pointer hidden until RestoreScreen, and
 * CursorOff stores the shape that CursorOn brings back, so these go in pairs.
 */
#include "ui/screen.h"
#include "ui/status_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/reporter.h"

namespace velk {
namespace {

constexpr uint16_t kHiddenShape = 0x2000;  // start line 32, end 0: no cursor

platform::Console& Con() { return platform::GetConsole(); }
platform::CellBuffer& Screen() { return Con().screen; }

void HideMouse() {
  if (iMouse != 0) MouseCursor(0);
}
void ShowMouse() {
  if (iMouse != 0) MouseCursor(1);
}

// Writes text from the cursor in the current attribute. Past column 80 it goes on in the next row
// (the primitives do not clip) and it stops at the end of the screen; cells left of column 1 are
// skipped. With `oneRow`, the text stops at the end of its row.
void PutText(const std::string& text, bool oneRow = false) {
  auto& s = Screen();
  int row = s.cursorRow;
  for (unsigned char ch : text) {
    if (s.cursorRow > platform::kRows || s.cursorRow < 1) break;
    // After column 80 the cursor is already on the next row, so the row is compared before a
    // character is put, not after.
    if (oneRow && s.cursorRow != row) break;
    if (s.cursorColumn >= 1) s.At(s.cursorRow, s.cursorColumn) = {ch, s.attribute};
    if (++s.cursorColumn > platform::kColumns) {
      s.cursorColumn = 1;
      ++s.cursorRow;
    }
  }
  Con().PresentIfDue();
}

}  // namespace

void SetForeground(int colour) {
  auto& s = Screen();
  // 0x8F takes the blink bit and the four colour bits, 0x70 keeps the background: colour 142 (14
  // plus 128) over background 1 gives 0x9E.
  s.attribute = static_cast<uint8_t>((s.attribute & 0x70) | (colour & 0x8F));
}
void SetBackground(int colour) {
  auto& s = Screen();
  s.attribute = static_cast<uint8_t>((s.attribute & 0x8F) | ((colour & 7) << 4));
}
uint8_t CurrentAttribute() { return Screen().attribute; }

void GotoXY(int row, int column) {
  auto& s = Screen();
  s.cursorRow = row;
  s.cursorColumn = column;
}

void XYChar(int row, int column, int character) {
  if (!platform::CellBuffer::Inside(row, column)) return;
  auto& s = Screen();
  s.At(row, column) = {static_cast<uint8_t>(character), s.attribute};
  GotoXY(row, column + 1);
  Con().PresentIfDue();
}

void XYclreol(int row, int column) {
  if (row < 1 || row > platform::kRows) return;
  auto& s = Screen();
  // The blanks take the current attribute, so the background must be set first; a column below 1
  // clears the whole row.
  for (int c = std::max(column, 1); c <= platform::kColumns; ++c) s.At(row, c) = {' ', s.attribute};
  GotoXY(row, column);
  Con().PresentIfDue();
}

void DisplayBackground(int row, int column, const std::string& text, int foreground, int background,
                       int blink) {
  bool centred = column == -1;
  if (centred) {
    column = (80 - static_cast<int>(text.size())) / 2;
    // A text of 79 characters or more would start left of the screen; it is kept on its row from
    // column 1 instead.
    if (column < 1) column = 1;
  }
  HideMouse();
  GotoXY(row, column);
  SetBackground(background);
  SetForeground(foreground + (blink ? 128 : 0));
  PutText(text, centred);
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
  // The title goes over the finished top edge: "ERROR!" in a box from column 2 to 79 starts at 2 +
  // (77 - 6) / 2 + 1 = 38.
  if (!title.empty())
    Display(top, left + (right - left - static_cast<int>(title.size())) / 2 + 1, title, colour, 0);
  ShowMouse();
}

void DrawFilledBox(int frameColour, int fillColour, int top, int left, int bottom, int right,
                   const std::string& title) {
  HideMouse();
  DrawBox(frameColour, top, left, bottom, right, title);
  // DrawBox has left another colour in the attribute; glyph 219 is a solid block, so the
  // foreground colour fills the inside.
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

// Clears rows 5 to 13 in full but only the right part of rows 1 to 4. The status lines come last,
// since paths that reached into the cleared columns are redrawn shorter.
void WipeScreen() {
  HideMouse();
  SetBackground(0);
  XYclreol(1, 45);
  XYclreol(2, 45);
  XYclreol(3, 50);
  XYclreol(4, 50);
  for (int r = 5; r <= 13; ++r) XYclreol(r, 1);
  NarrowStatusLines();
  ShowMouse();
}

// The wide characters of the saved screen (ScreenContents holds each cell's two bytes).
static std::array<uint16_t, platform::kRows * platform::kColumns> gSavedWide{};

// There is one store, so a second save replaces the first; the cursor's position and the attribute
// are not kept.
void SaveScreen() {
  HideMouse();
  auto& s = Screen();
  for (int i = 0; i < platform::kRows * platform::kColumns; ++i) {
    ScreenContents[2 * i] = s.cells[i].ch;
    ScreenContents[2 * i + 1] = s.cells[i].attr;
    gSavedWide[i] = s.cells[i].wide;
  }
}

void RestoreScreen() {
  auto& s = Screen();
  for (int i = 0; i < platform::kRows * platform::kColumns; ++i)
    s.cells[i] = {ScreenContents[2 * i], ScreenContents[2 * i + 1], gSavedWide[i]};
  ShowMouse();
  Con().PresentIfDue();
}

// Call it once before each CursorOn: a second call would store the hidden shape over the one to
// bring back.
void CursorOff() {
  auto& s = Screen();
  iCursor = static_cast<int16_t>(s.cursorShape);
  s.cursorShape = kHiddenShape;
  s.cursorVisible = false;
}

void CursorOn() {
  auto& s = Screen();
  s.cursorShape = static_cast<uint16_t>(iCursor);
  // A start line with bit 5 set (32 and up) hides the cursor, as on the video card.
  s.cursorVisible = (s.cursorShape & 0x2000) == 0;
}

void Bell() {
  auto& console = Con();
  console.Beep();
  // CurrentReporter ends the program on a helper thread, so Bell belongs to the main thread.
  if (CurrentReporter().HoldsForTheBell()) console.Delay(300);
}

// The pointer shows at count 0 and each hide takes one off: after two hides it is -2, and only the
// second show brings the pointer back. Shows at 0 do not add up.
void MouseCursor(int flag) {
  auto& console = Con();
  if (flag) {
    if (console.mouseShowCount < 0) ++console.mouseShowCount;
  } else {
    --console.mouseShowCount;
  }
  console.SetMouseCursorVisible(console.mouseShowCount == 0);
}

void ClearScreen() {
  auto& s = Screen();
  s.Clear(s.attribute);
  GotoXY(1, 1);
  Con().PresentIfDue();
}

void TeletypeWrite(const std::string& text) {
  auto& s = Screen();
  auto scrollIfBelow = [&s] {
    if (s.cursorRow <= platform::kRows) return;
    // Source and target overlap, hence memmove: rows 2 to 25 move up by one.
    std::memmove(&s.cells[0], &s.cells[platform::kColumns],
                 sizeof(platform::Cell) * platform::kColumns * (platform::kRows - 1));
    for (int c = 1; c <= platform::kColumns; ++c) s.At(platform::kRows, c) = {' ', s.attribute};
    s.cursorRow = platform::kRows;
  };
  s.cursorRow = std::clamp(s.cursorRow, 1, platform::kRows);
  // Column 81 is allowed: it stands for a full row whose wrap waits for the next character, so 80
  // characters and a line feed move down one row, not two.
  s.cursorColumn = std::clamp(s.cursorColumn, 1, platform::kColumns + 1);
  for (unsigned char ch : text) {
    switch (ch) {
      case '\n':  // the C library's text mode makes it a carriage return and a line feed
        s.cursorColumn = 1;
        ++s.cursorRow;
        scrollIfBelow();
        continue;
      case '\r':
        s.cursorColumn = 1;
        continue;
      case '\b':
        if (s.cursorColumn > 1) --s.cursorColumn;
        continue;
      case '\a':
        Con().Beep();
        continue;
      case '\t':
        // From columns 1 to 8 a tab goes to 9, from 9 to 17, and from 80 to 81, the full row.
        s.cursorColumn = std::min(((s.cursorColumn - 1) / 8 + 1) * 8 + 1, platform::kColumns + 1);
        continue;
      default:
        break;
    }
    if (s.cursorColumn > platform::kColumns) {
      s.cursorColumn = 1;
      ++s.cursorRow;
      scrollIfBelow();
    }
    s.At(s.cursorRow, s.cursorColumn) = {ch, s.attribute};
    ++s.cursorColumn;
  }
  Con().PresentIfDue();
}

}  // namespace velk
