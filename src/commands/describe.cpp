// The description command (ALT-D): an entry chosen from the archive's list gets the text typed into
// an input box.
#include <cstring>
#include <string>

#include "archive/store.h"
#include "commands/archive_commands.h"
#include "lists/contents.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace velk {

void DescribeCommand() {
  if (!ArchiveChosen()) return;
  if (RefreshDirectory() != 0) return;
  int key = ListArchive(kChooseEntry, std::string("ADD DESCRIPTIONS FOR ") + szChosenArchiveFile);
  WipeScreen();
  if (key != 13 || iChoice < 0 || iChoice >= iNumberOfArchiveFiles) return;
  const FileRecord& entry = CurrentArchive[iChoice];
  const std::string prompt = std::string("ENTER DESCRIPTION FOR ") + entry.szName;
  const int length = static_cast<int>(prompt.size());
  const int half = length / 2;
  DrawBox(11, 7, 40 - half, 9, 42 + length - half, prompt);
  Display(2, 50, "ENTER completes the description", 11, 0);
  Display(3, 50, "ESC ignores the request", 11, 0);
  // Starts empty, so that RETURN on an empty entry (which leaves the buffer as it was) changes
  // nothing.
  char text[21] = {};
  key = InputBox(8, 42 - half + static_cast<int>(std::strlen(entry.szName)) / 2, text, 20);
  if (key == 13 && text[0] != 0) SetDescription(iChoice, text);
  WipeScreen();
}

}  // namespace velk
