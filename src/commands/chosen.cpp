/*
 * An empty szChosenArchiveFile counts as no archive; other text passes without the file being
 * checked.
 */
#include "commands/archive_commands.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

bool ArchiveChosen() {
  if (szChosenArchiveFile[0]) return true;
  ErrorMessage("You haven't chosen an archive file yet.");
  return false;
}

}  // namespace velk
