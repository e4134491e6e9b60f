#include "ui/status_lines.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "state/globals.h"
#include "ui/screen.h"

namespace velk {

std::string CommaText(int64_t value) {
  std::string sign;
  uint64_t v;
  if (value < 0) {
    sign = "-";
    v = static_cast<uint64_t>(-(value + 1)) + 1;
  } else {
    v = static_cast<uint64_t>(value);
  }
  // Groups of three digits from the right, the leading group unpadded.
  std::string digits = std::to_string(v);
  std::string grouped;
  int lead = static_cast<int>(digits.size() % 3);
  if (lead == 0) lead = 3;
  grouped = digits.substr(0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) {
    grouped += ',';
    grouped.append(digits, i, 3);
  }
  // The 11-character field of the three groups, blanks in front, the sign before the blanks.
  std::string text = grouped.size() < 11 ? std::string(11 - grouped.size(), ' ') + grouped : grouped;
  return sign + text;
}

void DisplayCwd() {
  std::string text = std::string("Current directory:    ") + szCwd;
  if (text.size() > 79) text.resize(79);
  SetBackground(0);
  XYclreol(3, 1);
  Display(3, 1, text, 10, 0);
  XYclreol(3, 1 + static_cast<int>(text.size()));
}

void ShowDiskFree() {
  SetBackground(0);
  XYclreol(4, 1);
  int64_t free = platform::FreeDiskSpace(".");
  std::string text = "Available disk space: ";
  text += free < 0 ? std::string("?") : CommaText(free);
  Display(4, 1, text, 15, 0);
}

}  // namespace velk
