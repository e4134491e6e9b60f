// The add command (F6): files chosen from the current directory's list go into the current archive,
// under the archive's lock.
#include <string>

#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "commands/archive_commands.h"
#include "lists/collect.h"
#include "lists/names.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "commands/progress_box.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void AddCommand(int moveMode) {
  ScreenProgress progress;  // the coders' progress row on the screen
  if (!ArchiveChosen()) return;
  if (GetFiles(kMarkFiles) == 27) return;
  // The archive is locked once the files are chosen, for all of them; each file is checked against
  // the directory as it is on the disk: read now, and again after every file added.
  ArchiveLock lock;
  if (lock.Acquire(szChosenArchiveFile, ArchiveLock::Mode::kExclusive) == ArchiveLock::Result::kCantOpen)
    CantOpen(szChosenArchiveFile);
  int added = 0;
  if (lock.held() && RefreshDirectory() == 0) {
    for (int i = 0; i < iNumberOfGraphicFiles; ++i) {
      if (!GraphicFiles[i].cMark) continue;
      // A name longer than the list's 12 columns goes by its whole name, which is then refused.
      const std::string name = RecordFileName(GraphicFiles[i]);
      bool present = false;
      for (int j = 0; j < iNumberOfArchiveFiles && !present; ++j) present = name == CurrentArchive[j].szName;
      if (present)
        ErrorMessage(Format("%s is already in the archive.", name.c_str()));
      else if (AppendFileToArchive(name.c_str(), moveMode) == 0)
        ++added;
    }
  }
  WipeScreen();
  ShowDiskFree();
  if (added) ShowNotice(CountOf(added, "file") + " added to " + BaseName(szChosenArchiveFile) + ".");
}

}  // namespace velk
