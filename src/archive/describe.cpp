// Descriptions: the 20 bytes just before an entry's data, set in place. The description command
// (ALT-D) is in commands/.
#include <cstring>
#include <string>

#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/cp437.h"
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
  const std::string changed =
      Format("%s has changed since its directory was read; the description was not changed.", archive.c_str());
  const std::string failed =
      Format("Can't write the description of %s into %s.", ShownName(EntryName(entry).c_str()).c_str(), archive.c_str());
  if (iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2)) {
    // The header as it is in the file must be this entry's; the description and the header's
    // checksum are rewritten in one write.
    FileBytes bytes(handle);
    EntryFields now;
    int64_t data = 0;
    if (ReadEntryHeader(bytes, ArchiveVersion::k2, entry.lHeader, &now, &data) != EntryStatus::kOk ||
        data != entry.lOffset || now.name != EntryName(entry)) {
      ErrorMessage(changed);
      return 1;
    }
    // The typed text is in the screen's code page; format 2 keeps it as UTF-8.
    now.description.clear();
    for (size_t i = 0; i < strnlen(field, sizeof field); ++i) {
      const uint8_t c = static_cast<uint8_t>(field[i]);
      now.description += c < 128 ? std::string(1, static_cast<char>(c)) : platform::Cp437ToUtf8(c);
    }
    const std::string part = DescriptionPart2(now);
    const long at = static_cast<long>(entry.lHeader + kDescriptionPart2);
    if (SeekTo(handle, at) != at || !WriteBytes(handle, part.data(), part.size()) || !SyncFile(handle)) {
      ErrorMessage(failed);
      return 1;
    }
    entry.sDescription = now.description;
    std::memcpy(entry.szDescription, field, sizeof field);
    entry.szDescription[20] = 0;
    return 0;
  }
  // The field is written only where this entry's header really is: an archive changed behind the
  // directory in memory must not get 20 bytes in the middle of some other data.
  const long header = static_cast<long>(entry.lOffset - kEntryHeaderSize);
  char name[12];
  if (header < 9 || SeekTo(handle, header) != header || ReadBytes(handle, name, 12) != 12 ||
      std::strncmp(name, entry.szName, 12) != 0) {
    ErrorMessage(changed);
    return 1;
  }
  const long at = static_cast<long>(entry.lOffset - 20);
  bool written = SeekTo(handle, at) == at && WriteBytes(handle, field, sizeof field) && SyncFile(handle);
  if (!written) {
    ErrorMessage(failed);
    return 1;
  }
  std::memcpy(entry.szDescription, field, sizeof field);
  entry.szDescription[20] = 0;
  entry.sDescription.assign(field, strnlen(field, sizeof field));
  return 0;
}

}  // namespace velk
