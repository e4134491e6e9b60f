// Texts made to fit a width without ever naming something else: a path loses components from its
// middle ("/home/ann/.../2024/summer"), never the end of its last one, and a sentence loses whole
// words from its middle. A cut is always shown by "..." (a name's by "…").
//
// Widths are terminal columns: a character of UTF-8 text takes the columns a terminal gives it (漢
// two, a combining accent none), so a text fitted here fills exactly the cells it is given.
//
//   std::string shown = FitName(onDisk, 19);   // "IMG_2024…123456.jpg": any bytes, made safe
//   DisplayText(row, column, shown, 11, 0);    // ui/text_cells.h writes it into the cells
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

// `path` in at most `width` columns. Components go from the middle, the first ones and the
// last ones staying; the last component stays whole unless it alone is wider than `width`, when
// it loses its middle.
std::string ShortenPath(std::string_view path, size_t width);

// `text` in at most `width` columns: first a path in it (a word with a '/') is shortened as
// above, then whole words go from the middle. A single word wider than `width` loses its middle.
std::string FitText(std::string_view text, size_t width);

// A list's title: "DELETE ARCHIVE FILES FROM " and a path. The words before the path stay whole
// and only the path is shortened, down to the middle of its last component if it must be. The
// text is made safe to show first (ShownName).
std::string FitTitle(std::string_view title, size_t width);

// A name from the file system (or any outside text) as it may be shown: well-formed UTF-8 stays
// as it is, every byte that is not part of it and every control character (line feeds, tabs,
// escapes, DEL, the C1 controls and the invisible direction marks) becomes "\xNN" (or "\u202E"),
// so nothing of it can act on the terminal or look like another name.
std::string ShownName(std::string_view name);

// The terminal columns of a text (one column for each byte that is not UTF-8).
size_t TextColumns(std::string_view text);

// A name in at most `width` columns (made safe first, ShownName): a name that does not fit loses
// its middle, shown by "…", and keeps its extension ("IMG_20240105_123456.jpg" in 19 columns is
// "IMG_2024…123456.jpg"). Characters are never cut in half.
std::string FitName(std::string_view name, size_t width);

// `text` filled with blanks to `width` columns, on the left (right-aligned) or on the right.
std::string PadColumns(const std::string& text, size_t width, bool rightAligned);

}  // namespace velk
