// The archive listing mode: the directory of one archive as a text table on the console.
#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "archive/format.h"
#include "lists/records.h"
#include "ui/status_lines.h"
#include "platform/cp437.h"
#include "platform/format.h"
#include "platform/terminal_io.h"
#include "shell/modes.h"
#include "shell/named_files.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

// Names and descriptions come from whoever made the archive: every byte outside 32-126 is written
// as its code page 437 glyph, so none can act on the terminal.
void WriteLine(const std::string& text) { platform::ConsoleWrite(platform::SafeText(text) + "\n"); }

const char* const kUsage = "usage: velk -la ARCHIVE\n";

// Widths are counted in terminal columns, not bytes: a UTF-8 name can hold more bytes than it
// takes columns, so size() would put the columns out of line.
size_t Width(const std::string& shown) { return TextColumns(shown); }

// Text already at or over the width comes back whole, never cut, so a long value pushes the rest
// of its row to the right. The comparison also has to come before the subtraction, because width -
// w is unsigned and would wrap to a huge count of spaces.
std::string PadRight(const std::string& text, size_t width) {
  size_t w = Width(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}
std::string PadLeft(const std::string& text, size_t width) {
  size_t w = Width(text);
  return w >= width ? text : std::string(width - w, ' ') + text;
}

// A format-2 archive: the same columns, the name column as wide as the longest name (names are
// shown whole, as the terminal shows UTF-8), sizes of any length, and a last line saying the format.
void ListFormat2() {
  // Two passes are needed: the headings depend on the widest name, so every name is made printable
  // and measured before anything is written. The rows then reuse these strings by the same index.
  std::vector<std::string> names;
  // 12 is the narrowest the name column gets, the same width as in the format 1.1 table. The pad
  // below relies on this floor, since width - 12 is unsigned.
  size_t width = 12;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    names.push_back(platform::OneLineText(EntryName(CurrentArchive[i])));
    width = std::max(width, Width(names.back()));
  }
  // Moves the two totals lines right by as much as the name column has grown. With a longest name
  // of 20 columns the pad is 8 spaces, so the old total ends at column 8 + 14 + 11 = 33, just
  // where a row's old size ends (20 + 2 + 11).
  const std::string pad(width - 12, ' ');
  platform::ConsoleWrite(PadRight("  Filename", width) + "       Old Size        New Size(%)      Description\n");
  platform::ConsoleWrite(std::string(width, '=') + "     ========     ===============  ====================\n");
  int64_t oldTotal = 0, storedTotal = 0;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const FileRecord& r = CurrentArchive[i];
    oldTotal += r.lOldSize;
    storedTotal += r.lNewSize;
    // A row never shows a new size above the old one, while the total above adds the stored size
    // as it is. An entry of 100 bytes stored in 120 shows 100 and 0.0, yet adds 120 to the total,
    // so the rows need not sum to the last line.
    const int64_t shownNew = r.lNewSize > r.lOldSize ? r.lOldSize : r.lNewSize;
    // The share saved: 200 bytes stored in 50 give 100 - 25 = 75.0. An entry with an old size of 0
    // shows 0.0 instead of dividing by zero.
    const double saving = r.lOldSize > 0 ? 100.0 - static_cast<double>(shownNew) / static_cast<double>(r.lOldSize) * 100.0 : 0.0;
    platform::ConsoleWrite(PadLeft(names[static_cast<size_t>(i)], width) + "  " + PadLeft(CommaText(r.lOldSize), 11) + "  " +
                           PadLeft(CommaText(shownNew), 11) + Format("(%5.1lf)  ", saving) +
                           platform::OneLineText(r.sDescription) + "\n");
  }
  platform::ConsoleWrite(pad + "               ----------   -----------------\n");
  double saving = oldTotal > 0 ? 100.0 - (static_cast<double>(storedTotal) / static_cast<double>(oldTotal)) * 100.0 : 0.0;
  platform::ConsoleWrite(pad + "              " + PadLeft(CommaText(oldTotal), 11) + "  " + PadLeft(CommaText(storedTotal), 11) +
                         Format("(%5.1lf)", saving) + "\n");
  platform::ConsoleWrite(Format("Archive format 2 (Velk 1.1 cannot read it), %d %s.\n", iNumberOfArchiveFiles,
                                iNumberOfArchiveFiles == 1 ? "entry" : "entries"));
}

}  // namespace

int RunListing(const Arguments& args) {
  ModeOptions options = ReadModeOptions(args);
  if (!options.problem.empty()) return UsageError("-la", options.problem, kUsage);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (options.operands.empty()) return UsageError("-la", "the archive is missing", kUsage);
  if (options.operands.size() > 1) return UsageError("-la", "one archive at a time", kUsage);
  const std::string& archive = options.operands[0];
  ReportErrorsAsLines(archive);
  std::string path;
  if (std::string problem = NamedFileProblem(archive, &path); !problem.empty()) {
    ErrorMessage(problem);
    return kExitFailed;
  }
  // ReadArchiveInfo is given the global buffer, so the path found, in the spelling the file really
  // has, must be copied there first.
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  // Must succeed before the format is looked at: both tables are built from the globals
  // CurrentArchive and iNumberOfArchiveFiles.
  if (ReadArchiveInfo(szChosenArchiveFile) != 0) return kExitFailed;

  if (iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2)) {
    ListFormat2();
  } else {
    platform::ConsoleWrite("  Filename       Old Size        New Size(%)      Description\n");
    platform::ConsoleWrite("============     ========     ===============  ====================\n");
    int32_t oldTotal = 0, storedTotal = 0;
    for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
      const FileRecord& r = CurrentArchive[i];
      oldTotal += static_cast<int32_t>(r.lOldSize);
      storedTotal += static_cast<int32_t>(r.lNewSize);
      // Rows go through WriteLine because the name and description come from the archive; the
      // headings are fixed text and need no such filter.
      WriteLine(Format("%12s  ", r.szName) + SprintfComma(static_cast<int32_t>(r.lOldSize)) + "  " +
                Format("%s(%5.1lf)  %-20s", SprintfComma(ShownNewSize(r)).c_str(), EntrySaving(r), r.szDescription));
    }
    platform::ConsoleWrite("               ----------   -----------------\n");
    // An empty archive, or one of empty files, saves nothing.
    double saving = oldTotal > 0 ? 100.0 - (static_cast<double>(storedTotal) / oldTotal) * 100.0 : 0.0;
    WriteLine("              " + SprintfComma(oldTotal) + "  " +
              Format("%s(%5.1lf)", SprintfComma(storedTotal).c_str(), saving));
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace velk
