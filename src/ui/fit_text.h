// Texts made to fit a width without ever naming something else: a path loses components from its
// middle ("/home/ann/.../2024/summer"), never the end of its last one, and a sentence loses whole
// words from its middle. A cut is always shown by "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

// `path` in at most `width` characters. Components go from the middle, the first ones and the
// last ones staying; the last component stays whole unless it alone is wider than `width`, when
// it loses its middle.
std::string ShortenPath(std::string_view path, size_t width);

// `text` in at most `width` characters: first a path in it (a word with a '/') is shortened as
// above, then whole words go from the middle. A single word wider than `width` loses its middle.
std::string FitText(std::string_view text, size_t width);

}  // namespace velk
