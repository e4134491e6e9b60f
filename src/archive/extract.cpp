// Extracting entries of the current archive into the current directory: ExtractFileFromArchive for
// one entry. The extract command (F7) is in commands/.
//
// Entry names and sizes come from whoever made the archive. A name that is not a plain file name
// is refused, so nothing is written outside the current directory; the entry is unpacked and its
// size checked before anything is written, and the file takes its own name only when complete, so
// a damaged entry never leaves a file (or destroys an existing one) under that name.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "kit/codec_table.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {

bool PlainFileName(const char* name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

bool PrintableName(const char* name) {
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) return false;
  }
  return true;
}

bool UnpackEntry(int index, const char* target, EntryBuffers& blocks, UnpackedEntry* unpacked) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return false;
  const FileRecord& entry = CurrentArchive[index];
  const std::string name = EntryName(entry);
  const std::string archive = szChosenArchiveFile;
  const std::string shown = ShownName(name.c_str());
  if (!PlainFileName(name.c_str())) {
    ErrorMessage(Format("The archive entry \"%s\" is not a plain file name; it was not extracted.", shown.c_str()));
    return false;
  }
  // Control bytes in a file's name would reach the terminal of whoever lists the directory.
  if (!PrintableName(name.c_str())) {
    ErrorMessage(Format("The archive entry \"%s\" has a control character in its name; it was not extracted.",
                        shown.c_str()));
    return false;
  }
  const bool format2 = iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2);
  if (format2 && !ValidUtf8(name)) {
    ErrorMessage(Format("The archive entry \"%s\" is not a UTF-8 name; it was not extracted.", shown.c_str()));
    return false;
  }
  const int16_t type = EntryType(entry);
  if (!KnownType(type)) {
    ErrorMessage(Format("%s is of a type this Velk does not know; it was not extracted.", shown.c_str()));
    return false;
  }
  const std::string damaged = Format("%s is damaged in the archive; it was not extracted.", shown.c_str());
  const std::string mismatch = Format("%s is damaged (its checksum does not match); it was not extracted.", shown.c_str());
  // Whatever the sizes say, an entry is unpacked in memory: one that cannot be is refused.
  if (entry.lNewSize < 0 || entry.lOldSize < 0 || entry.lNewSize > kMaxEntryInMemory ||
      entry.lOldSize > kMaxEntryInMemory || (!format2 && entry.lNewSize > kMaxStoredSize)) {
    ErrorMessage(damaged);
    return false;
  }

  // The stored data, at most 16 MB, is read at once; data that ends early is damage.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kShared, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen) CantOpen(archive);
    return false;
  }
  const int handle = lock->handle();
  ByteBlock& stored = blocks.stored;
  stored.Allocate(static_cast<size_t>(entry.lNewSize));
  const long got = SeekTo(handle, entry.lOffset) == entry.lOffset ? ReadBytes(handle, stored.data.get(), stored.size) : 0;
  if (got < 0) {
    ErrorMessage(Format("Can't read %s: %s; %s was not extracted.", archive.c_str(), std::strerror(errno), shown.c_str()));
    return false;
  }
  if (got != static_cast<long>(stored.size)) {
    ErrorMessage(damaged);
    return false;
  }

  int16_t progress = static_cast<int16_t>(30 - entry.lOldSize / kit::CodecOf(type).chunkSize);
  if (!UnpackStoredData(stored.data.get(), stored.size, type, static_cast<int32_t>(entry.lOldSize), &progress,
                        blocks.file, &blocks.form)) {
    // A format-2 entry tells a damage of its stored bytes by their checksum.
    const bool checked = entry.cFlags & kHasChecksum;
    ErrorMessage(checked && Checksum(stored.data.get(), stored.size) != entry.ullStoredChecksum ? mismatch : damaged);
    return false;
  }

  // An entry named like the archive, extracted where the archive lies, would replace the archive
  // being read.
  // A format-2 name is exact: Cat.jpg and cat.JPG are two files, and neither stands for the other.
  const std::string path = format2 ? std::string(target) : platform::ResolvePath(target);
  struct stat archiveFile, targetFile;
  if (stat(path.c_str(), &targetFile) == 0 && fstat(handle, &archiveFile) == 0 &&
      archiveFile.st_dev == targetFile.st_dev && archiveFile.st_ino == targetFile.st_ino) {
    ErrorMessage(Format("%s is the archive itself; it was not extracted.", ShownName(target).c_str()));
    return false;
  }
  unpacked->path = path;
  unpacked->shownEntry = shown;
  unpacked->shownTarget = ShownName(target);
  unpacked->checked = entry.cFlags & kHasChecksum;
  unpacked->checksum = entry.ullChecksum;
  unpacked->timed = entry.cFlags & kHasModified;
  unpacked->modified = entry.lModified;
  return true;
}

bool WriteUnpackedEntry(const UnpackedEntry& entry, const ByteBlock& file, Reporter& reporter) {
  // The file is written without a name (or under a temporary one that a break removes), and only
  // the complete file takes the entry's name: an existing file of that name (or a link) is
  // replaced in one step, never written through or left half-written.
  // The file must be the one that was added, byte for byte: checked here, on the writer's thread,
  // while the next entry unpacks.
  if (entry.checked && Checksum(file.data.get(), file.size) != entry.checksum) {
    reporter.Error(Format("%s is damaged (its checksum does not match); it was not extracted.", entry.shownEntry.c_str()));
    return false;
  }
  platform::NewFile out;
  if (!out.Begin(entry.path)) {
    reporter.Error("Can't create a temporary file in the current directory.");
    return false;
  }
  bool written = WriteBytes(out.fd(), file.data.get(), file.size);
  if (written && entry.timed) {
    // The modification time it had, as tar and unzip give it back.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(entry.modified / 1000000000 - (entry.modified % 1000000000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>((entry.modified % 1000000000 + 1000000000) % 1000000000);
    futimens(out.fd(), times);
  }
  if (!written || !out.Commit()) {
    out.Discard();
    reporter.Error(written ? Format("Can't write %s; it was not extracted.", entry.shownTarget.c_str())
                           : Format("Writing %s failed (is the disk full?); it was not extracted.",
                                    entry.shownEntry.c_str()));
    return false;
  }
  return true;
}

int ExtractEntryAs(int index, const char* target, EntryBuffers* buffers) {
  EntryBuffers ownBlocks;
  EntryBuffers& blocks = buffers ? *buffers : ownBlocks;
  UnpackedEntry unpacked;
  try {
    if (!UnpackEntry(index, target, blocks, &unpacked)) return 1;
    return WriteUnpackedEntry(unpacked, blocks.file, CurrentReporter()) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    blocks = EntryBuffers{};  // what was had goes back for the message and the next entry
    ErrorMessage(NoMemoryText(ShownName(CurrentArchive[index].szName)));
    return 1;
  }
}

int ExtractFileFromArchive(int index, EntryBuffers* buffers) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  return ExtractEntryAs(index, EntryName(CurrentArchive[index]).c_str(), buffers);
}

}  // namespace velk
