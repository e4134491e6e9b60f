// Descriptions: the 20 bytes just before an entry's data, set in place. The description command
// (ALT-D) is in commands/.
#include <cstring>
#include <string>

#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"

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

}  // namespace velk
