// UTF-8 text written into the screen's cells: names and paths as Linux has them. A character that
// code page 437 has becomes its byte (so ASCII text gives exactly the cells Display gives); any
// other one becomes a wide cell of the console (platform/console.h), two cells for a character two
// columns wide, with its combining marks in the same cell.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Writes `text` (well-formed UTF-8, as ShownName and FitName give it) from (row, column) in the
// colours given, within its row: what would pass column 80 is left out, and so is a two-column
// character that would stand on column 80 alone. Returns the column after the text.
int DisplayText(int row, int column, std::string_view text, int foreground, int background);

// A message box's line on a black background, from `column` or (DisplayCentred) centred on its
// row. Text of plain ASCII, or bytes that are not UTF-8 (glyphs of the code page), goes through
// Display as ever; UTF-8 text (a name as Linux has it: "café.bmp written") is placed by the
// columns it takes and written by DisplayText, so its characters show as themselves.
void DisplayLine(int row, int column, const std::string& text, int colour);
void DisplayCentred(int row, const std::string& text, int colour);

}  // namespace velk
