// A small picture laid over the text screen by the terminal itself, beside what the screen shows
// (the preview of a list's highlighted picture), with a caption under it.
//
// The text screen knows nothing of it: the overlay is drawn after the cells, in cells the screen
// leaves blank or beyond its 80x25 corner, and removing it draws those cells again, so nothing of
// it is left behind. The picture is drawn with the terminal's graphics (kitty, sixel, iTerm2) or in
// Unicode half blocks in true colour: each cell the upper half block, its foreground the upper
// pixel, its background the lower one; in 256, 16 or 8 colours libchafa's block symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace velk::platform {

struct Overlay {
  int row = 1, column = 1;    // top-left cell of the terminal, 1-based
  int columns = 0, rows = 0;  // cells covered: the picture's rows and one row of caption
  // The picture: `width` x `height` pixels of red, green, blue, rows top first. For blocks it is
  // columns x 2 * (rows - 1) pixels or smaller; for pixel graphics of any size.
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string caption;        // printable ASCII only, cut to the width
  GraphicsProtocol protocol = GraphicsProtocol::kBlocks;
  // Blocks in true colour are drawn as half blocks by the overlay itself, in fewer colours by
  // libchafa, which maps and dithers the picture to the terminal's palette.
  ColourDepth colours = ColourDepth::kTrue;
  // `row` and `column` are those of the 80x25 screen, which the console maps to the terminal's
  // rows (on a terminal of 24 rows one row of the screen is left out); otherwise the terminal's.
  bool onScreen = false;

  bool operator==(const Overlay&) const = default;
};

// One cell of a block overlay: a character (U+2580 upper half block, or a caption character) and
// its foreground and background colours.
struct OverlayCell {
  uint32_t ch = ' ';
  uint8_t fg[3] = {255, 255, 255};
  uint8_t bg[3] = {0, 0, 0};
};

// The cells of the overlay drawn in blocks, row by row (columns x rows of them). The picture is
// centred in the width, at the top; the caption is on the row under it.
std::vector<OverlayCell> OverlayBlockCells(const Overlay& overlay);

// The bytes that draw the overlay on a terminal whose cells are `cellWidth` x `cellHeight`
// pixels: every row placed by an absolute cursor move, so they can be written at any moment
// between two updates of the text screen (the caller keeps the cursor and attributes).
std::string RenderOverlay(const Overlay& overlay, int cellWidth, int cellHeight);

}  // namespace velk::platform
