// The add command (F6): files chosen from the current directory's list go into the current archive,
// under the archive's lock.
#include <string>

#include "archive/format.h"
#include "platform/files.h"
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
      // The file goes in under its name as it is on the disk, whatever the list shows.
      const std::string listed = RecordFileName(GraphicFiles[i]);
      const std::string onDisk = platform::ResolvePath(listed);
      const std::string name = onDisk.substr(onDisk.rfind('/') == std::string::npos ? 0 : onDisk.rfind('/') + 1);
      bool present = false;
      for (int j = 0; j < iNumberOfArchiveFiles && !present; ++j) present = name == EntryName(CurrentArchive[j]);
      if (present)
        ErrorMessage(Format("%s is already in the archive.", ShownName(name.c_str()).c_str()));
      else if (AppendFile(listed.c_str(), name.c_str(), moveMode) == 0)
        ++added;
    }
  }
  WipeScreen();
  ShowDiskFree();
  if (added) ShowNotice(CountOf(added, "file") + " added to " + BaseName(szChosenArchiveFile) + ".");
}

}  // namespace velk
