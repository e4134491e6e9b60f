// Descriptions: the 20 bytes just before an entry's data, set in place, and the description
// command (ALT-D).
#include <cstring>
#include <string>

#include "commands/archive_commands.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"

namespace velk {

int SetDescription(int index, const char* text) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  FileRecord& entry = CurrentArchive[index];
  // The text, a NUL when it is shorter than the field, then zeros.
  char field[20] = {};
  std::memcpy(field, text, strnlen(text, sizeof field));
  const std::string archive = szChosenArchiveFile;
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen)
      ErrorMessage(Format("Can't open %s for writing; the description was not changed.", archive.c_str()));
    return 1;
  }
  const int handle = lock->handle();
  // The field is written only where this entry's header really is: an archive changed behind the
  // directory in memory must not get 20 bytes in the middle of some other data.
  const long header = entry.lOffset - kEntryHeaderSize;
  char name[12];
  if (header < 9 || SeekTo(handle, header) != header || ReadBytes(handle, name, 12) != 12 ||
      std::strncmp(name, entry.szName, 12) != 0) {
    ErrorMessage(Format("%s has changed since its directory was read; the description was not changed.",
                        archive.c_str()));
    return 1;
  }
  bool written = SeekTo(handle, entry.lOffset - 20) == entry.lOffset - 20 &&
                 WriteBytes(handle, field, sizeof field) && SyncFile(handle);
  if (!written) {
    ErrorMessage(Format("Can't write the description of %s into %s.", ShownName(entry.szName).c_str(),
                        archive.c_str()));
    return 1;
  }
  std::memcpy(entry.szDescription, field, sizeof field);
  entry.szDescription[20] = 0;
  return 0;
}

void DescribeCommand() {
  if (szChosenArchiveFile[0] == 0) {
    ErrorMessage("You haven't chosen an archive file yet.");
    return;
  }
  if (RefreshDirectory() != 0) return;
  int key = ListArchive(34, std::string("ADD DESCRIPTIONS FOR ") + szChosenArchiveFile);
  WipeScreen();
  if (key != 13 || iChoice < 0 || iChoice >= iNumberOfArchiveFiles) return;
  const FileRecord& entry = CurrentArchive[iChoice];
  const std::string prompt = std::string("ENTER DESCRIPTION FOR ") + entry.szName;
  const int length = static_cast<int>(prompt.size());
  const int half = length / 2;
  DrawBox(11, 7, 40 - half, 9, 42 + length - half, prompt);
  Display(2, 50, "ENTER completes the description", 11, 0);
  Display(3, 50, "ESC ingores the request", 11, 0);
  // Starts empty, so that RETURN on an empty entry (which leaves the buffer as it was) changes
  // nothing.
  char text[21] = {};
  key = InputBox(8, 42 - half + static_cast<int>(std::strlen(entry.szName)) / 2, text, 20);
  if (key == 13 && text[0] != 0) SetDescription(iChoice, text);
  WipeScreen();
}

}  // namespace velk
