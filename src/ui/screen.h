// Screen primitives of the 80x25 text screen: characters and texts in colours, frames, filled
// boxes, list-box buttons, clearing the work area, saving the screen, the cursor and the bell.
// Rows and columns count from 1; the row always comes first.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// The current attribute, which XYChar, XYclreol and teletype output use.
void SetForeground(int colour);   // keeps background; 128 added blinks
void SetBackground(int colour);   // low three bits only; keeps foreground and blink
uint8_t CurrentAttribute();
void GotoXY(int row, int column); // moves the text cursor

void XYChar(int row, int column, int character);
void XYclreol(int row, int column);
void Display(int row, int column, const std::string& text, int colour, int blink);
void DisplayBackground(int row, int column, const std::string& text, int foreground, int background,
                       int blink);
void DrawBox(int colour, int top, int left, int bottom, int right, const std::string& title);
void DrawFilledBox(int frameColour, int fillColour, int top, int left, int bottom, int right,
                   const std::string& title);
void AddButton(int top, int left, int bottom, int arrowColumn, int colour);
void WipeScreen();
void SaveScreen();
void RestoreScreen();
void CursorOff();
void CursorOn();
void Bell();
void MouseCursor(int flag);

// Clears the whole screen in the current attribute and homes the cursor.
void ClearScreen();

// Writes text at the cursor in the current attribute, as the DOS console did for standard output:
// '\n' moves down a row, '\r' to column 1, the screen scrolls up at its bottom.
void TeletypeWrite(const std::string& text);

}  // namespace velk
