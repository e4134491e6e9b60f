// The extract command (F7): entries chosen from the archive's list are written into the current
// directory.
#include <algorithm>
#include <string>
#include <vector>

#include "archive/format.h"
#include "archive/entry_data.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "commands/archive_commands.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "ui/replace_question.h"
#include "commands/progress_box.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void ExtractCommand() {
  ScreenProgress progress;  // the coders' progress row on the screen
  if (!ArchiveChosen()) return;
  if (RefreshDirectory() != 0) return;
  if (ListArchive(kMarkEntries, std::string("EXTRACT FILES FROM ") + szChosenArchiveFile) == 27) return;
  // The entries chosen go by name: the archive is locked only now, and read again under the lock.
  std::vector<std::string> chosen;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    if (CurrentArchive[i].cMark) chosen.emplace_back(EntryName(CurrentArchive[i]));
  ArchiveLock lock;
  EntryBuffers buffers;  // one set for all the entries
  int extracted = 0;
  std::vector<std::string> kept;  // files the user chose to keep
  if (!chosen.empty()) {
    if (lock.Acquire(szChosenArchiveFile, ArchiveLock::Mode::kShared) == ArchiveLock::Result::kCantOpen)
      CantOpen(szChosenArchiveFile);
    if (lock.held() && RefreshDirectory() == 0) {
      for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
        if (std::find(chosen.begin(), chosen.end(), EntryName(CurrentArchive[i])) == chosen.end()) continue;
        CurrentArchive[i].cMark = 1;
        // A file of the entry's name is replaced only when the user says so (the archive itself
        // never is: the extraction refuses that by itself).
        // A format-1.1 name (lower case) is the file of that name in any case, a format-2 name exactly
        // that file, as the extraction writes them.
        const std::string entryName = EntryName(CurrentArchive[i]);
        const std::string name = iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2)
                                     ? entryName
                                     : BaseName(platform::ResolvePath(entryName));
        if (!SameFile(name, szChosenArchiveFile) && !MayReplace(name)) {
          kept.push_back(name);
          continue;
        }
        InfoMessage(
            Format("Extracting %s from %s...", ShownName(EntryName(CurrentArchive[i]).c_str()).c_str(), szChosenArchiveFile), 0);
        if (ExtractFileFromArchive(i, &buffers) == 0) ++extracted;
      }
    }
  }
  WipeScreen();
  ShowDiskFree();
  std::string keptText;
  if (kept.size() == 1) keptText = kept[0] + " was kept";
  if (kept.size() > 1) keptText = CountOf(static_cast<int>(kept.size()), "file") + " were kept";
  if (extracted)
    ShowNotice(CountOf(extracted, "file") + " extracted from " + BaseName(szChosenArchiveFile) +
               (keptText.empty() ? "." : "; " + keptText + "."));
  else if (!keptText.empty())
    ShowNotice(keptText + "; nothing was extracted.");
}

}  // namespace velk
