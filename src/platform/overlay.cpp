/*
 * Turns an Overlay into one string of escape sequences, or into a grid of cells, and keeps no
 * state between calls. RenderOverlay picks the path: true-colour blocks go through
 * OverlayBlockCells and are written cell by cell, blocks in fewer colours go through
 * RenderIndexedBlocks, and other protocols go through RenderPixels. The last two get the picture's
 * bytes from ChafaPicture and add the cursor moves themselves. The paths share CaptionLine and
 * hold back one row for the caption, so an overlay one row high shows the caption alone.
 */
#include "platform/overlay.h"

#include <algorithm>
#include <cstdio>

namespace velk::platform {
namespace {

constexpr uint32_t kUpperHalf = 0x2580;

// Covers code points up to U+FFFF in one to three bytes; kUpperHalf, 0x2580, becomes E2 96 80.
void Utf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void MoveTo(int row, int column, std::string& out) {
  char move[32];
  std::snprintf(move, sizeof move, "\033[%d;%dH", row, column);
  out += move;
}

// The caption as it is shown: printable ASCII, at most `width` characters, centred.
std::string CaptionLine(const std::string& caption, int width) {
  std::string shown;
  for (char c : caption)
    if (c >= 32 && c < 127) shown += c;
  // A negative width has to become 0 before the cast, or it would turn into a huge size.
  if (static_cast<int>(shown.size()) > width) shown.resize(static_cast<size_t>(std::max(width, 0)));
  // Only the left side is padded, and an odd space falls to the right: 5 characters in a width of
  // 10 get 2 spaces before them, and the 3 after are left to the caller.
  int pad = (width - static_cast<int>(shown.size())) / 2;
  return std::string(static_cast<size_t>(std::max(pad, 0)), ' ') + shown;
}

// The picture rows for pixel graphics, through libchafa, placed at the overlay's corner.
std::string RenderPixels(const Overlay& o, int cellWidth, int cellHeight) {
  if (o.width <= 0 || o.height <= 0 || o.columns <= 0 || o.rows <= 1) return "";
  // Both sizes are divisors below, so a zero must not get through.
  cellWidth = std::max(cellWidth, 1), cellHeight = std::max(cellHeight, 1);
  // The cells the picture takes at its own size, within the overlay; centred in its width.
  int width = std::clamp((o.width + cellWidth - 1) / cellWidth, 1, o.columns);
  // Rounds up so that a partly filled cell counts: 100 pixels in cells of 16 take 7 rows. The
  // upper bound is at least 1 because of the return above, as std::clamp needs.
  int height = std::clamp((o.height + cellHeight - 1) / cellHeight, 1, o.rows - 1);
  // Any protocol but the pixel ones is drawn by the overlay's own cells, so only those come here.
  GraphicsProtocol protocol = o.protocol == GraphicsProtocol::kKitty || o.protocol == GraphicsProtocol::kSixel
                                  ? o.protocol
                                  : GraphicsProtocol::kIterm;
  std::string out;
  MoveTo(o.row, o.column + (o.columns - width) / 2, out);
  out += ChafaPicture(o.rgb.data(), o.width, o.height, width, height, cellWidth, cellHeight, protocol);
  return out;
}

// Blocks in indexed colours: the picture through libchafa, each of its rows placed by a cursor move,
// centred in the width at the top; the caption under it.
std::string RenderIndexedBlocks(const Overlay& o) {
  std::string out;
  int pictureRows = 0;
  if (o.width > 0 && o.height > 0 && o.rows > 1 &&
      o.rgb.size() >= static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 3) {
    int width = std::min(o.width, o.columns);
    pictureRows = std::min((o.height + 1) / 2, o.rows - 1);
    std::string text =
        ChafaPicture(o.rgb.data(), o.width, o.height, width, pictureRows, 8, 16, GraphicsProtocol::kBlocks, o.colours);
    size_t pos = 0;
    // Stops early when the text has fewer lines than expected: after a last line without a
    // newline, pos is one past the size.
    for (int r = 0; r < pictureRows && pos <= text.size(); ++r) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      MoveTo(o.row + r, o.column + (o.columns - width) / 2, out);
      out.append(text, pos, nl - pos);
      pos = nl + 1;
    }
    out += "\033[0m";
  }
  // Without a picture pictureRows is still 0, and the caption moves up to the top row.
  MoveTo(o.row + std::min(pictureRows, o.rows - 1), o.column, out);
  std::string line = CaptionLine(o.caption, o.columns);
  // The spaces overwrite what the row showed before. The subtraction cannot wrap, since
  // CaptionLine returns at most `columns` characters.
  out += "\033[37;40m" + line + std::string(static_cast<size_t>(o.columns) - line.size(), ' ');
  return out;
}

}  // namespace

std::vector<OverlayCell> OverlayBlockCells(const Overlay& o) {
  std::vector<OverlayCell> cells(static_cast<size_t>(std::max(o.columns, 0) * std::max(o.rows, 0)));
  if (cells.empty()) return cells;
  int pictureRows = o.rows - 1;
  int shownWidth = std::min(o.width, o.columns);
  int shownRows = std::min((o.height + 1) / 2, pictureRows);
  int left = (o.columns - shownWidth) / 2;
  // Steps by the picture's full width, not the shown one, so a picture cut at the right still
  // reads each row from its own start.
  auto pixel = [&](int x, int y) -> const uint8_t* {
    return o.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(o.width) + static_cast<size_t>(x)) * 3;
  };
  if (o.rgb.size() >= static_cast<size_t>(o.width) * static_cast<size_t>(o.height) * 3) {
    for (int r = 0; r < shownRows; ++r)
      for (int x = 0; x < shownWidth; ++x) {
        OverlayCell& c = cells[static_cast<size_t>(r * o.columns + left + x)];
        c.ch = kUpperHalf;
        std::copy_n(pixel(x, 2 * r), 3, c.fg);
        // With an odd height the last cell has no lower pixel and keeps the default black: at
        // height 5, row 2 takes pixel row 4 and there is no row 5.
        if (2 * r + 1 < o.height) std::copy_n(pixel(x, 2 * r + 1), 3, c.bg);
      }
  }
  int captionRow = std::min(shownRows, pictureRows);
  std::string line = CaptionLine(o.caption, o.columns);
  for (size_t i = 0; i < line.size(); ++i) {
    OverlayCell& c = cells[static_cast<size_t>(captionRow * o.columns) + i];
    c.ch = static_cast<uint8_t>(line[i]);
    c.fg[0] = c.fg[1] = c.fg[2] = 170;
  }
  return cells;
}

std::string RenderOverlay(const Overlay& o, int cellWidth, int cellHeight) {
  if (o.columns <= 0 || o.rows <= 0) return "";
  std::string out;
  if (o.protocol == GraphicsProtocol::kBlocks && o.colours != ColourDepth::kTrue) {
    out += RenderIndexedBlocks(o);
  } else if (o.protocol == GraphicsProtocol::kBlocks) {
    std::vector<OverlayCell> cells = OverlayBlockCells(o);
    char colour[64];
    for (int r = 0; r < o.rows; ++r) {
      MoveTo(o.row + r, o.column, out);
      for (int x = 0; x < o.columns; ++x) {
        const OverlayCell& c = cells[static_cast<size_t>(r * o.columns + x)];
        std::snprintf(colour, sizeof colour, "\033[38;2;%d;%d;%d;48;2;%d;%d;%dm", c.fg[0], c.fg[1],
                      c.fg[2], c.bg[0], c.bg[1], c.bg[2]);
        out += colour;
        Utf8(c.ch, out);
      }
    }
  } else {
    // This may be empty when there is no picture to draw; the caption is still written, here on
    // the overlay's last row whatever the picture's height.
    out += RenderPixels(o, cellWidth, cellHeight);
    out += "\033[0m";
    // The caption goes on the row after the picture's cells.
    MoveTo(o.row + o.rows - 1, o.column, out);
    std::string line = CaptionLine(o.caption, o.columns);
    out += "\033[37;40m" + line + std::string(static_cast<size_t>(o.columns) - line.size(), ' ');
  }
  // Keeps the caption's or last cell's colours from spilling into whatever is written next.
  out += "\033[0m";
  return out;
}

}  // namespace velk::platform
