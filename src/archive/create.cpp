// Creating archives: the empty 9-byte archive, and the create command (ALT-C).
#include <cerrno>
#include <cstring>
#include <string>

#include "commands/archive_commands.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

namespace {

enum class Made { kMade, kExists, kFailed };

// The 9 bytes are written and synced before the file takes its name, so nobody ever sees an empty
// or half-written archive, and an archive made meanwhile by another command is never replaced.
Made MakeEmptyArchive(const char* path) {
  platform::NewFile file;
  if (!file.Begin(platform::ResolvePath(path))) {
    ErrorMessage(Format("Can't create %s.", path));
    return Made::kFailed;
  }
  // The signature and the count 0, two zero bytes.
  std::string bytes = ArchiveSignature() + std::string(2, '\0');
  if (!WriteBytes(file.fd(), bytes.data(), bytes.size())) {
    file.Discard();
    ErrorMessage(Format("Writing %s failed (is the disk full?).", path));
    return Made::kFailed;
  }
  if (!file.Commit(platform::NewFile::Replace::kNo)) {
    if (errno == EEXIST) return Made::kExists;
    ErrorMessage(Format("Can't create %s.", path));
    return Made::kFailed;
  }
  return Made::kMade;
}

}  // namespace

int CreateArchiveFile(const char* path) {
  switch (MakeEmptyArchive(path)) {
    case Made::kMade: return 0;
    case Made::kExists: ErrorMessage(Format("%s already exists.", path)); return 1;
    default: return 1;
  }
}

int EnsureArchiveFile(const char* path) { return MakeEmptyArchive(path) == Made::kFailed ? 1 : 0; }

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
  if (FileExists(path.c_str())) {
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
  SetBackground(0);
  XYclreol(2, 1);
  std::string line = "Current archive file: " + path;
  if (line.size() > 79) line.resize(79);  // row 2 only
  Display(2, 1, line, 12, 0);
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  ShowDiskFree();
}

}  // namespace velk
