// The delete command (F5): entries chosen from the archive's list are deleted once the user has
// said Y to "Delete 3 entries from x.vlk? Y/N", and the result stays on the screen for two seconds.
#include <string>

#include "archive/store.h"
#include "commands/archive_commands.h"
#include "lists/contents.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void DeleteCommand() {
  if (!ArchiveChosen()) return;
  if (RefreshDirectory() != 0) return;
  if (ListArchive(kMarkEntries, std::string("DELETE ARCHIVE FILES FROM ") + szChosenArchiveFile) == 27) return;
  // Deleting cannot be undone: the marked entries are named and the user says Y first.
  int marked = 0;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) marked += CurrentArchive[i].cMark ? 1 : 0;
  if (marked == 0) return;
  InfoMessage("Delete " + (marked == 1 ? std::string("1 entry") : std::to_string(marked) + " entries") + " from " + BaseName(szChosenArchiveFile) + "? Y/N", 0);
  int answer = WaitForKeyOrClick();
  WipeScreen();
  if (answer != 'y' && answer != 'Y') return;
  // The marked entries go by name, so the rewrite works on the archive as it is once locked.
  if (DeleteMarkedEntries() == 0) {
    platform::GetConsole().Present();
    platform::GetConsole().Delay(2000);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
