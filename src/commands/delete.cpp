// The delete command (F5): entries chosen from the archive's list are deleted, and the result stays
// on the screen for two seconds.
#include <string>

#include "archive/store.h"
#include "commands/archive_commands.h"
#include "lists/contents.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void DeleteCommand() {
  if (!ArchiveChosen()) return;
  if (RefreshDirectory() != 0) return;
  if (ListArchive(kMarkEntries, std::string("DELETE ARCHIVE FILES FROM ") + szChosenArchiveFile) == 27) return;
  // The marked entries go by name, so the rewrite works on the archive as it is once locked.
  if (DeleteMarkedEntries() == 0) {
    platform::GetConsole().Present();
    platform::GetConsole().Delay(2000);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
