// The create command (ALT-C): a new empty archive in the program's directory, named in an input box,
// becomes the current archive.
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/store.h"
#include "archive/temp_files.h"
#include "commands/archive_commands.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/replace_question.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void CreateCommand() {
  DrawBox(11, 7, 32, 9, 48, "CREATE ARCHIVE");
  Display(10, -1, "Enter the name of the archive you wish to create.", 11, 0);
  Display(11, -1, "Do NOT enter a file extension.", 12, 0);
  Display(12, -1, "ESC cancels the request.", 11, 0);
  // The input box leaves the buffer as it was for an empty entry: it starts empty, so RETURN on
  // nothing ends the command without a change.
  char name[9] = {};
  int key = InputBox(8, 36, name, 8);
  WipeScreen();
  if (key != 13 || name[0] == 0) {
    ShowDiskFree();
    return;
  }
  if (std::strchr(name, '.')) {
    ErrorMessage("Don't enter any file extensions.");
    ShowDiskFree();
    return;
  }
  const std::string path = Format("%s/%s.vlk", szVelkDir, name);
  if (std::strchr(name, '/') || std::strchr(name, '\\')) {
    ErrorMessage(Format("Can't create %s.vlk: an archive name can't hold / or \\.", name));
    ShowDiskFree();
    return;
  }
  // Control characters typed into the box (CTRL-A, an extended key's low byte) would make a name
  // no list or shell shows as typed.
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) {
      ErrorMessage("Can't create the archive: its name holds a control character.");
      ShowDiskFree();
      return;
    }
  }
  // The name typed is the archive's: OLD.vlk is another archive than an old.vlk there.
  if (ExistsAsNamed(path)) {
    ErrorMessage(Format("%s already exists.", path.c_str()));
    ShowDiskFree();
    return;
  }
  // Only an archive that was really made becomes the current one.
  if (path.size() >= sizeof szChosenArchiveFile || CreateArchiveFile(path.c_str()) != 0) {
    ShowDiskFree();
    return;
  }
  iNumberOfArchiveFiles = 0;
  ShowArchiveLine(path);
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  ShowDiskFree();
}

}  // namespace velk
