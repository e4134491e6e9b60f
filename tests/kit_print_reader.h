// A reader for what the printers receive: PCL raster graphics (laser, DeskJet 500C) and ESC/P
// 24-pin bit images (Epson), parsed back into planes of dots, with the commands seen on the way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace printtest {

// Turns a printer's byte stream back into dots that can be measured or saved as a picture. ReadPcl
// and ReadEscP each walk their stream once with a single index, keeping a print position that
// motion commands move and image data starts from. Every set bit goes through Set, which grows the
// Page to fit, and PCL rows packed in mode 2 pass through UnpackBits first. Input a reader does
// not accept becomes a text in errors, not an exception, so a Page comes back even from a damaged
// stream and errors has to be looked at along with the dots. Dot, Density, Bounds and WritePicture
// then read the finished Page.
struct Page {
  int dpi = 0;
  int rasterWidth = 0;     // PCL: the width announced with ESC *r#S
  int planesPerRow = 1;    // PCL: 1 black, 3 cyan/magenta/yellow
  int resets = 0;          // ESC E (PCL) or ESC @ (ESC/P)
  int rasterStarts = 0, rasterEnds = 0;
  int formFeeds = 0;
  int rowsSent = 0;        // PCL rows (W) or ESC/P bands sent with graphics
  bool formFeedLast = false;  // the stream's last byte is a form feed
  std::vector<std::string> errors;  // anything the reader did not understand
  // planes[p][y][x]: 1 where a dot is printed. Plane 0 is black for one plane, cyan for three.
  std::vector<std::vector<std::vector<uint8_t>>> planes = {{}};

  // Rows differ in length because Set lengthens only the row it touches, so the widest row
  // decides. Blank paper to the right of the last dot is not counted.
  int Width() const {
    size_t w = 0;
    for (auto& plane : planes)
      for (auto& row : plane) w = row.size() > w ? row.size() : w;
    return static_cast<int>(w);
  }
  int Height() const {
    size_t h = 0;
    for (auto& plane : planes) h = plane.size() > h ? plane.size() : h;
    return static_cast<int>(h);
  }
  // Anything beyond the stored dots reads as 0, which lets callers scan past the edges of the
  // ragged rows as if the paper went on blank.
  int Dot(int plane, int x, int y) const {
    if (plane >= static_cast<int>(planes.size())) return 0;
    auto& p = planes[static_cast<size_t>(plane)];
    if (y < 0 || y >= static_cast<int>(p.size())) return 0;
    auto& row = p[static_cast<size_t>(y)];
    return x >= 0 && x < static_cast<int>(row.size()) ? row[static_cast<size_t>(x)] : 0;
  }
  // Grows the planes, rows and columns just far enough for this dot. x and y must not be negative,
  // since they become unsigned indexes.
  void Set(int plane, int x, int y) {
    if (plane >= static_cast<int>(planes.size())) planes.resize(static_cast<size_t>(plane) + 1);
    auto& p = planes[static_cast<size_t>(plane)];
    if (y >= static_cast<int>(p.size())) p.resize(static_cast<size_t>(y) + 1);
    auto& row = p[static_cast<size_t>(y)];
    if (x >= static_cast<int>(row.size())) row.resize(static_cast<size_t>(x) + 1, 0);
    row[static_cast<size_t>(x)] = 1;
  }
  // The share of dots set in a rectangle of one plane, 0 to 1.
  double Density(int plane, int x0, int y0, int x1, int y1) const {
    long set = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        set += Dot(plane, x, y);
        ++all;
      }
    // An empty rectangle counts no dots and gives 0.0 instead of dividing by zero.
    return all ? static_cast<double>(set) / static_cast<double>(all) : 0.0;
  }
  // The smallest rectangle holding every dot of every plane: x0, y0, x1, y1 (x1, y1 exclusive).
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Box Bounds() const {
    // The start values are inside out so that the first dot replaces all four. If x1 is still -1
    // at the end there was no dot, and the result is the all-zero box.
    Box b{1 << 30, 1 << 30, -1, -1};
    for (auto& plane : planes)
      for (size_t y = 0; y < plane.size(); ++y)
        for (size_t x = 0; x < plane[y].size(); ++x)
          if (plane[y][x]) {
            b.x0 = std::min(b.x0, static_cast<int>(x));
            b.y0 = std::min(b.y0, static_cast<int>(y));
            b.x1 = std::max(b.x1, static_cast<int>(x) + 1);
            b.y1 = std::max(b.y1, static_cast<int>(y) + 1);
          }
    if (b.x1 < 0) return {};
    return b;
  }
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PackBits, as PCL compression mode 2 packs a row.
inline bool UnpackBits(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  size_t i = 0;
  while (i < size) {
    // The control byte is signed: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the
    // next byte 1 - n times, and -128 does nothing. For example FE AA 01 01 02 unpacks to AA AA AA
    // 01 02: FE is -2, so three copies, then 01 copies two bytes.
    int n = static_cast<int8_t>(data[i++]);
    if (n >= 0) {
      // Checked before copying, so a cut-off run never reads past the input. What was unpacked
      // before it stays in out.
      if (i + static_cast<size_t>(n) + 1 > size) return false;
      out->insert(out->end(), data + i, data + i + n + 1);
      i += static_cast<size_t>(n) + 1;
    } else if (n != -128) {
      if (i >= size) return false;
      out->insert(out->end(), static_cast<size_t>(1 - n), data[i++]);
    }
  }
  return true;
}

inline Page ReadPcl(const std::vector<uint8_t>& s) {
  Page page;
  int compression = 0, y = 0, x = 0, plane = 0;
  bool graphics = false;
  size_t i = 0;
  // i is captured by reference, so the offset reported is where reading had got to, usually just
  // after the offending byte.
  auto error = [&](const std::string& what) { page.errors.push_back(what + " at byte " + std::to_string(i)); };
  while (i < s.size()) {
    uint8_t b = s[i++];
    if (b == 0x0C) {
      ++page.formFeeds;
      continue;
    }
    if (b != 0x1B) {
      error("stray byte " + std::to_string(b));
      continue;
    }
    if (i >= s.size()) {
      error("ESC at the end");
      break;
    }
    uint8_t c = s[i++];
    if (c == 'E') {
      ++page.resets;
      compression = 0;
      continue;
    }
    if (c < '!' || c > '/' || i >= s.size()) {
      error("unknown escape");
      continue;
    }
    uint8_t group = s[i++];
    // Parameters: [sign] digits [. digits] terminator; a lower-case terminator chains another.
    for (;;) {
      // c and group outlive each turn of this loop, which is what makes chaining work: ESC
      // *p150x75Y gives key "*pX" with 150, then "*pY" with 75.
      long value = 0;
      bool negative = false;
      if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i++] - '0');
      }
      // Decimals are skipped, not rounded: 12.5 counts as 12.
      if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        }
      if (i >= s.size()) {
        error("unterminated command");
        break;
      }
      uint8_t t = s[i++];
      bool more = t >= 'a' && t <= 'z';
      char term = static_cast<char>(more ? t - 32 : t);
      if (negative) value = -value;
      std::string key{static_cast<char>(c), static_cast<char>(group), term};
      if (key == "*tR") {
        page.dpi = static_cast<int>(value);
      } else if (key == "*rS") {
        page.rasterWidth = static_cast<int>(value);
      } else if (key == "*rU") {
        page.planesPerRow = value == -3 ? 3 : 1;
        if (value != -3 && value != 1) error("plane count " + std::to_string(value));
      } else if (key == "*rA") {
        graphics = true;
        ++page.rasterStarts;
      } else if (key == "*rB" || key == "*rC") {
        graphics = false;
        plane = 0;
        ++page.rasterEnds;
      } else if (key == "*pX") {
        x = static_cast<int>(value);
      } else if (key == "*pY") {
        y = static_cast<int>(value);
      } else if (key == "*bM") {
        compression = static_cast<int>(value);
      } else if (key == "*bY") {
        // Relative, unlike *pY: it moves down from the current row, so blank rows need no data.
        y += static_cast<int>(value);
      } else if (key == "*bW" || key == "*bV") {
        if (!graphics) error("raster data outside graphics");
        if (value < 0 || i + static_cast<size_t>(value) > s.size()) {
          error("row runs past the end");
          break;
        }
        std::vector<uint8_t> row;
        if (compression == 2) {
          if (!UnpackBits(s.data() + i, static_cast<size_t>(value), &row)) error("bad PackBits");
        } else if (compression == 0) {
          row.assign(s.data() + i, s.data() + i + value);
        } else {
          error("compression " + std::to_string(compression));
        }
        // Advances by the announced byte count whatever the unpacking gave, so a bad row does not
        // put the following commands out of step.
        i += static_cast<size_t>(value);
        // Rows come in whole bytes, so up to 7 padding bits are allowed. For a width of 150, 19
        // bytes (152 bits) pass and 20 bytes (160) are reported. With no announced width there is
        // no check.
        if (page.rasterWidth && static_cast<int>(row.size()) * 8 > page.rasterWidth + 7)
          error("row wider than the raster");
        for (size_t k = 0; k < row.size(); ++k)
          for (int bit = 0; bit < 8; ++bit)
            if (row[k] & (0x80 >> bit)) page.Set(plane, x + static_cast<int>(k) * 8 + bit, y);
        // V ends one plane and stays on the same row; W ends the row. A three-plane row is
        // therefore V, V, W, filling planes 0, 1 and 2 before y moves down.
        if (term == 'V') {
          ++plane;
          if (plane >= page.planesPerRow) error("more planes than announced");
        } else {
          // Complains only when some planes of the row have come but not all; a W with no V before
          // it is accepted on a three-plane page too.
          if (plane + 1 != page.planesPerRow && plane != 0) error("row ended before its last plane");
          plane = 0;
          ++y;
          ++page.rowsSent;
        }
      } else {
        error("unknown command " + key);
      }
      if (!more) break;
    }
  }
  page.formFeedLast = !s.empty() && s.back() == 0x0C;
  // Planes appear only when a dot is set, so a colour page with blank planes is filled up here.
  // WritePicture tells colour by the number of planes.
  if (page.planes.size() < static_cast<size_t>(page.planesPerRow))
    page.planes.resize(static_cast<size_t>(page.planesPerRow));
  return page;
}

inline Page ReadEscP(const std::vector<uint8_t>& s) {
  Page page;
  page.dpi = 180;
  int x = 0, y = 0, spacing = 30;  // 1/6 inch at 180 units an inch
  size_t i = 0;
  auto error = [&](const std::string& what) { page.errors.push_back(what + " at byte " + std::to_string(i)); };
  while (i < s.size()) {
    uint8_t b = s[i++];
    if (b == 0x0C) {
      ++page.formFeeds;
      y = 0;
      continue;
    }
    if (b == '\r') {
      x = 0;
      continue;
    }
    if (b == '\n') {
      y += spacing;
      continue;
    }
    if (b != 0x1B || i >= s.size()) {
      error("stray byte " + std::to_string(b));
      continue;
    }
    uint8_t c = s[i++];
    if (c == '@') {
      ++page.resets;
    } else if (c == '3' && i < s.size()) {
      spacing = s[i++];
    } else if (c == 'J' && i < s.size()) {
      // A single move down by this many units; the line spacing used by later line feeds stays as
      // it was.
      y += s[i++];
    } else if (c == '*' && i + 3 <= s.size()) {
      // The column count is two bytes, low byte first: 2C 01 is 44 + 256 = 300 columns.
      int m = s[i], columns = s[i + 1] | (s[i + 2] << 8);
      i += 3;
      int bytes = m >= 32 ? 3 : 1;
      // Another mode is reported but still read with its own column size, which keeps i in step
      // with the stream.
      if (m != 39) error("bit-image mode " + std::to_string(m));
      if (i + static_cast<size_t>(columns * bytes) > s.size()) {
        error("bit image runs past the end");
        break;
      }
      // Data runs column by column, top byte first and the highest bit uppermost: byte 1, bit 2
      // lands at y + 10.
      for (int col = 0; col < columns; ++col)
        for (int k = 0; k < bytes; ++k) {
          uint8_t v = s[i++];
          for (int bit = 0; bit < 8; ++bit)
            if (v & (0x80 >> bit)) page.Set(0, x + col, y + k * 8 + bit);
        }
      // Only x moves on, so a second image before the carriage return continues the same band.
      // Going down is left to the line feed or ESC J.
      x += columns;
      ++page.rowsSent;
    } else {
      error("unknown escape " + std::to_string(c));
    }
  }
  page.formFeedLast = !s.empty() && s.back() == 0x0C;
  return page;
}

// Writes the page as a picture: PBM for one plane (black dots), PPM for three (the inks taken
// away from white paper).
inline bool WritePicture(const Page& page, const std::string& path) {
  int w = page.Width(), h = page.Height();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool colour = page.planes.size() == 3;
  std::fprintf(f, colour ? "P6\n%d %d\n255\n" : "P4\n%d %d\n", w, h);
  for (int y = 0; y < h; ++y) {
    if (colour) {
      for (int x = 0; x < w; ++x) {
        // Each ink removes one light: cyan red, magenta green, yellow blue. A dot of magenta and
        // yellow without cyan comes out as 255, 0, 0.
        uint8_t rgb[3] = {static_cast<uint8_t>(page.Dot(0, x, y) ? 0 : 255),
                          static_cast<uint8_t>(page.Dot(1, x, y) ? 0 : 255),
                          static_cast<uint8_t>(page.Dot(2, x, y) ? 0 : 255)};
        std::fwrite(rgb, 1, 3, f);
      }
    } else {
      // PBM packs eight dots to a byte, leftmost in the high bit, and pads each row to a whole
      // byte. At width 10 a row takes 2 bytes, and x = 9 sets 0x40 in the second.
      std::vector<uint8_t> row(static_cast<size_t>(w + 7) / 8, 0);
      for (int x = 0; x < w; ++x)
        if (page.Dot(0, x, y)) row[static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
      std::fwrite(row.data(), 1, row.size(), f);
    }
  }
  // Closing flushes what is still buffered, so a failure at that point is returned as false.
  return std::fclose(f) == 0;
}

}  // namespace printtest
