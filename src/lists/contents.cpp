#include "lists/contents.h"

#include <cstdint>
#include <cstdio>

#include "lists/picker.h"
#include "lists/records.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"
#include "ui/text_cells.h"

namespace velk {
namespace {

constexpr int kBoxLeft = kContentsBox.left, kBoxRight = kContentsBox.right;

std::string Run(int n, int character) { return std::string(static_cast<size_t>(n), static_cast<char>(character)); }

std::string SizeText(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    char text[32];
    SprintfComma(text, static_cast<int32_t>(value));
    return text;
  }
  return CommaText(value);
}

// The title stands centred on the top line, clear of the close button at its left end ("[≡]",
// columns 3 to 5, and a blank after it) and as far from the right end: its words stay whole and
// only the path gives up its middle.
std::string BoxTitle(const std::string& title) { return FitTitle(title, kBoxRight - kBoxLeft - 1 - 2 * 4); }

}  // namespace

int ListArchive(int mode, const std::string& title) {
  // Every entry, however many (a format-2 archive has no limit).
  int count = iNumberOfArchiveFiles;
  if (count <= 0) {
    ErrorMessage("There aren't any files in the archive.");
    return 27;
  }
  int64_t totalOld = 0, totalNew = 0;
  for (int i = 0; i < count; ++i) {
    FileRecord& r = CurrentArchive[i];
    r.cMark = 0;
    totalOld += r.lOldSize;
    totalNew += r.lNewSize <= r.lOldSize ? r.lNewSize : r.lOldSize;
  }
  int64_t saved = totalOld - totalNew;

  // The work area is cleared first: the box leaves column 1 and 80 of its rows as they were, and
  // the GIF hint of row 5 would show a stray letter beside it.
  WipeScreen();
  std::string shownTitle = BoxTitle(title);
  DrawBox(11, kContentsBox.top, kBoxLeft, kContentsBox.bottom, kBoxRight, "");
  int titleColumns = static_cast<int>(TextColumns(shownTitle));
  DisplayText(kContentsBox.top, kBoxLeft + (kBoxRight - kBoxLeft - titleColumns) / 2 + 1, shownTitle, 11, 0);
  if (iMouse) AddButton(kContentsBox.top, kBoxLeft, kContentsBox.bottom, kBoxRight, 11);
  Display(6, 6, "FILE NAME      OLD SIZE         NEW SIZE(%)        DESCRIPTION", 11, 0);
  Display(7, 5, Run(11, 196) + "    " + Run(11, 196) + "   " + Run(17, 196) + "  " + Run(20, 196), 11, 0);
  int lineMode = mode == kChooseEntry ? kChooseEntry : kLookAtArchive;  // the marks are all clear: no mark column yet
  for (int i = 0; i < count && i < kListRows; ++i) DrawListEntry(CurrentArchive.data(), i, i, lineMode, i == 0);

  NarrowStatusLines();  // the hints share rows 2 and 3 with the status lines
  if (!iMouse) Display(1, 50, "Arrow keys scroll", 11, 0);
  if (mode == kLookAtArchive) {
    if (!iMouse) Display(2, 50, "ESC when finished viewing", 11, 0);
    Display(3, 50, "Total Bytes Saved:", 15, 0);
    // An archive of empty files saved nothing: 0.0 rather than a division by zero.
    double percent = totalOld > 0 ? 100.0 - static_cast<double>(totalNew) / static_cast<double>(totalOld) * 100.0 : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%s(%.1lf %%)", SizeText(saved).c_str(), percent);
    Display(4, 55, text, 15, 0);
  } else if (mode == kChooseEntry) {
    if (!iMouse) {
      Display(2, 50, "RETURN chooses the file", 11, 0);
      Display(3, 50, "ESC cancels the request", 11, 0);
    } else {
      Display(1, 50, "Click on the file to process", 11, 0);
    }
  } else if (mode == kMarkEntries) {
    if (!iMouse) {
      Display(2, 50, "RETURN starts", 11, 0);
      Display(3, 50, "ESC cancels the request", 11, 0);
      Display(4, 50, "SPACEBAR to choose files", 11, 0);
    } else {
      Display(1, 45, "Click OK to process selected files", 11, 0);
      DisplayBackground(kOkRow, kOkLeft, "   OK   ", 15, 1, 0);
    }
  }
  return ProcessList(CurrentArchive.data(), count, mode);
}

}  // namespace velk
