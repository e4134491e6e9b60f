// The box of a screen's keys (`?`): every key with what it does, in one or two columns over the
// screen, until a key or a click; the screen comes back as it was.
#pragma once

#include <span>
#include <string>

namespace velk {

struct KeyHelpLine {
  std::string key;   // "F1", "ALT-D", "? F12"
  std::string text;  // "Change directory"
};

// Shows the box titled `title` with `lines` in their order (down the first column, then the
// second) and returns the key that closed it (a click anywhere is ESC).
int ShowKeyHelp(const std::string& title, std::span<const KeyHelpLine> lines);

}  // namespace velk
