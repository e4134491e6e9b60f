#include "ui/status_lines.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/files.h"
#include "ui/fit_text.h"
#include "state/globals.h"
#include "ui/screen.h"
#include "ui/text_cells.h"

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

std::string CountText(int64_t value) {
  std::string text = CommaText(value);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

namespace {

constexpr char kArchiveLabel[] = "Current archive file: ";
constexpr char kCwdLabel[] = "Current directory:    ";
constexpr size_t kFullWidth = 79;
// What a list or message leaves of rows 2 and 3: WipeScreen clears them from columns 45 and 50.
constexpr size_t kNarrowArchive = 44, kNarrowCwd = 49;

// What rows 2 and 3 show after their labels, and whether each is drawn narrow just now.
struct StatusLine {
  int row;
  const char* label;
  int colour;
  bool known = false;
  bool narrow = false;
  std::string path;
};
StatusLine gArchiveLine{2, kArchiveLabel, 12, false, false, {}};
StatusLine gCwdLine{3, kCwdLabel, 10, false, false, {}};

void Draw(StatusLine& line, size_t width) {
  std::string label = line.label;
  std::string text = label + ShortenPath(ShownName(line.path), width > label.size() ? width - label.size() : 0);
  SetBackground(0);
  XYclreol(line.row, 1);
  DisplayText(line.row, 1, text, line.colour, 0);
  line.narrow = width < kFullWidth;
}

}  // namespace

void DisplayCwd() {
  gCwdLine.known = true;
  gCwdLine.path = szCwd;
  Draw(gCwdLine, kFullWidth);
}

void ShowArchiveLine(const std::string& name) {
  gArchiveLine.known = true;
  gArchiveLine.path = name;
  Draw(gArchiveLine, kFullWidth);
}

void NarrowStatusLines() {
  // Only a line that does not fit changes: a short one is left as it is, cell for cell.
  for (auto [line, width] : {std::pair{&gArchiveLine, kNarrowArchive}, std::pair{&gCwdLine, kNarrowCwd}})
    if (line->known && std::string(line->label).size() + TextColumns(ShownName(line->path)) > width) Draw(*line, width);
}

void WidenStatusLines() {
  for (StatusLine* line : {&gArchiveLine, &gCwdLine})
    if (line->known && line->narrow) Draw(*line, kFullWidth);
}

void ForgetStatusLines() {
  for (StatusLine* line : {&gArchiveLine, &gCwdLine}) {
    line->known = line->narrow = false;
    line->path.clear();
  }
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
