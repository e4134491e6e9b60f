// Screen primitives of the 80x25 text screen: characters and texts in colours, frames, filled
// boxes, list-box buttons, clearing the work area, saving the screen, the cursor and the bell.
// Rows and columns count from 1; the row always comes first.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// The current attribute (kept with the console's screen), which XYChar, XYclreol and teletype
// output use.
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

// Writes text at the cursor in the current attribute, as standard output reached the screen under
// DOS: '\n' goes to column 1 of the next row, '\r' to column 1, '\b' one column back, '\t' to the
// next multiple of 8, '\a' sounds the speaker; a full row goes on in the next one and the screen
// scrolls up one row at its bottom. Every other byte is shown as its glyph.
void TeletypeWrite(const std::string& text);

}  // namespace velk
