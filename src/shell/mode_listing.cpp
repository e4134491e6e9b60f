// The archive listing mode: the directory of one archive as a text table on the console.
#include <cstdio>
#include <string>

#include "archive/format.h"
#include "lists/records.h"
#include "platform/cp437.h"
#include "platform/format.h"
#include "platform/terminal_io.h"
#include "shell/modes.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {
namespace {

// Names and descriptions come from whoever made the archive: every byte outside 32-126 is written
// as its code page 437 glyph, so none can act on the terminal. The line end stays "\n\r".
void WriteLine(const std::string& text) { platform::ConsoleWrite(platform::SafeText(text) + "\n\r"); }

}  // namespace

int RunListing(const Arguments& args) {
  if (args.size() < 2) {
    ErrorMessage("-la needs the path of an archive: velk -la ARCHIVE");
    return 1;
  }
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", args[1].c_str());
  if (ReadArchiveInfo(args[1].c_str()) != 0) return 1;

  platform::ConsoleWrite("  Filename       Old Size        New Size(%)      Description\n\r");
  platform::ConsoleWrite("============     ========     ===============  ====================\n\r");
  int32_t oldTotal = 0, storedTotal = 0;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const FileRecord& r = CurrentArchive[i];
    oldTotal += r.lOldSize;
    storedTotal += r.lNewSize;
    WriteLine(Format("%12s  ", r.szName) + SprintfComma(r.lOldSize) + "  " +
              Format("%s(%5.1lf)  %-20s", SprintfComma(ShownNewSize(r)).c_str(), EntrySaving(r),
                     r.szDescription));
  }
  platform::ConsoleWrite("               ----------   -----------------\n\r");
  // An empty archive, or one of empty files, saves nothing.
  double saving = oldTotal > 0 ? 100.0 - (static_cast<double>(storedTotal) / oldTotal) * 100.0 : 0.0;
  WriteLine("              " + SprintfComma(oldTotal) + "  " +
            Format("%s(%5.1lf)", SprintfComma(storedTotal).c_str(), saving));
  std::fflush(stdout);
  return 0;
}

}  // namespace velk
