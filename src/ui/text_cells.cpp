/*
 * Draws UTF-8 text into the screen's cells by the columns each character takes, where Display puts
 * one glyph for each byte. DisplayLine picks between the two by looking at the text. Characters
 * that have no single byte of their own are registered with the screen, and the cell keeps their
 * number.
 */
#include "ui/text_cells.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/screen.h"

namespace velk {

int DisplayText(int row, int column, std::string_view text, int foreground, int background) {
  if (row < 1 || row > platform::kRows) return column;
  platform::Console& console = platform::GetConsole();
  platform::CellBuffer& screen = console.screen;
  if (iMouse != 0) MouseCursor(0);
  SetBackground(background);
  SetForeground(foreground);
  uint8_t attr = CurrentAttribute();
  int at = column;
  int last = 0;  // the column of the last character written, for the marks that combine with it
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    int32_t code = platform::DecodeUtf8(text, &i);
    if (code < 0) code = '?';
    int columns = platform::CharColumns(static_cast<char32_t>(code));
    if (columns == 0) {
      // A combining mark joins the character before it: the cell's text and the mark's bytes are
      // registered together as one character. With nothing drawn before it, the mark is dropped.
      if (last >= 1) {
        platform::Cell& cell = screen.At(row, last);
        std::string base = cell.wide ? screen.WideText(cell.wide) : platform::Cp437ToUtf8(cell.ch);
        if (uint16_t n = screen.WideNumber(base + std::string(text.substr(start, i - start)))) cell.wide = n;
      }
      continue;
    }
    if (columns < 0) code = '?', columns = 1;
    // A character of two columns is drawn whole or not at all: at column 80 it would need 81, so
    // the text ends there.
    if (at + columns - 1 > platform::kColumns) break;
    if (at >= 1) {
      int byte = platform::Cp437FromUnicode(static_cast<char32_t>(code));
      if (byte != 0 && columns == 1) {
        screen.At(row, at) = {static_cast<uint8_t>(byte), attr};
      } else {
        uint16_t n = screen.WideNumber(std::string(text.substr(start, i - start)));
        // If the number is 0, the cell is left as a plain question mark and a second column as a
        // plain blank.
        screen.At(row, at) = {uint8_t{'?'}, attr, n};
        if (columns == 2) screen.At(row, at + 1) = {' ', attr, n ? platform::kWideTail : uint16_t{0}};
      }
      last = at;
    }
    at += columns;
  }
  GotoXY(row, at);
  if (iMouse != 0) MouseCursor(1);
  console.PresentIfDue();
  return at;
}

namespace {

// Whether `text` holds characters past ASCII and is well-formed UTF-8 throughout.
bool WideUtf8(std::string_view text) {
  bool wide = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    if (platform::DecodeUtf8(text, &i) < 0) return false;
    wide = true;
  }
  return wide;
}

}  // namespace

void DisplayLine(int row, int column, const std::string& text, int colour) {
  if (!WideUtf8(text)) {
    Display(row, column, text, colour, 0);
    return;
  }
  // Centres by columns, not bytes: a text of 20 columns starts at column 30 however many bytes it
  // has.
  if (column == -1) column = std::max(1, (80 - static_cast<int>(TextColumns(text))) / 2);
  DisplayText(row, column, text, colour, 0);
}

void DisplayCentred(int row, const std::string& text, int colour) { DisplayLine(row, -1, text, colour); }

}  // namespace velk
