/*
 * Checks that a current archive or graphic is set, taking an empty name as none and reporting that
 * before returning false.
 */
#include "commands/archive_commands.h"
#include "commands/picture_commands.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

bool ArchiveChosen() {
  if (szChosenArchiveFile[0]) return true;
  ErrorMessage("You haven't chosen an archive file yet.");
  return false;
}

bool GraphicChosen() {
  if (szChosenGraphicFile[0]) return true;
  ErrorMessage("You haven't chosen a graphic file yet.");
  return false;
}

}  // namespace velk
