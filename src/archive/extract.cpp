// Extracting entries of the current archive into the current directory: ExtractFileFromArchive for
// one entry. The extract command (F7) is in commands/.
//
// Entry names and sizes come from whoever made the archive. A name that is not a plain file name
// is refused, so nothing is written outside the current directory; the entry is unpacked into a
// file without a name, and that file takes its own name only when complete, checked and synced,
// so a damaged entry never leaves a file (or destroys an existing one) under that name.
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
#include "compress/byte_streams.h"
#include "kit/codec_table.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/status_lines.h"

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

bool PrepareEntry(int index, const char* target, int archive, EntryToExtract* prepared) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return false;
  const FileRecord& entry = CurrentArchive[index];
  const std::string name = EntryName(entry);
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
  if (entry.lNewSize < 0 || entry.lOldSize < 0 || entry.lOffset < 0 || (!format2 && entry.lNewSize > kMaxStoredSize)) {
    ErrorMessage(Format("%s is damaged in the archive; it was not extracted.", shown.c_str()));
    return false;
  }
  // Another writer's entry of a size this program never writes: said as what it is, not as damage.
  if (entry.lNewSize > kMaxEntryInMemory || entry.lOldSize > kMaxEntryInMemory) {
    ErrorMessage(Format("%s is too large for this Velk (over %s bytes); it was not extracted.", shown.c_str(),
                        CountText(kMaxEntryInMemory).c_str()));
    return false;
  }
  // A format-2 name is exact: Cat.jpg and cat.JPG are two files, and neither stands for the other.
  prepared->path = format2 ? std::string(target) : platform::ResolvePath(target);
  prepared->shownEntry = shown;
  prepared->shownTarget = ShownName(target);
  StoredSpan& span = prepared->span;
  span.archive = archive;
  span.offset = entry.lOffset;
  span.storedSize = static_cast<size_t>(entry.lNewSize);
  span.type = type;
  span.oldSize = static_cast<size_t>(entry.lOldSize);
  span.checked = entry.cFlags & kHasChecksum;
  span.storedChecksum = entry.ullStoredChecksum;
  span.checksum = entry.ullChecksum;
  prepared->timed = entry.cFlags & kHasModified;
  prepared->modified = entry.lModified;
  return true;
}

namespace {

// The entry's file made from its stored data into `out`, checked. False, reported, when it could
// not be.
bool Unpack(const EntryToExtract& entry, EntryBuffers& pieces, ByteSink& out, Reporter& reporter, bool alone) {
  const StoredSpan& span = entry.span;
  int16_t progress = static_cast<int16_t>(30 - static_cast<int64_t>(span.oldSize / kit::CodecOf(span.type).chunkSize));
  const UnpackResult result = UnpackInPieces(span, &progress, pieces, out, alone);
  switch (result) {
    case UnpackResult::kOk:
      return true;
    case UnpackResult::kCantRead:
      reporter.Error(Format("Can't read %s: %s; %s was not extracted.", szChosenArchiveFile, std::strerror(errno),
                          entry.shownEntry.c_str()));
      return false;
    case UnpackResult::kDamaged:
      reporter.Error(Format("%s is damaged in the archive; it was not extracted.", entry.shownEntry.c_str()));
      return false;
    case UnpackResult::kMismatch:
      reporter.Error(Format("%s is damaged (its checksum does not match); it was not extracted.", entry.shownEntry.c_str()));
      return false;
    case UnpackResult::kWriteFailed:
      break;
  }
  reporter.Error(Format("Writing %s failed (is the disk full?); it was not extracted.", entry.shownEntry.c_str()));
  return false;
}

// The modification time it had, as tar and unzip give it back.
void SetTime(const EntryToExtract& entry, int fd) {
  if (!entry.timed) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(entry.modified / 1000000000 - (entry.modified % 1000000000 < 0 ? 1 : 0));
  times[1].tv_nsec = static_cast<long>((entry.modified % 1000000000 + 1000000000) % 1000000000);
  futimens(fd, times);
}

}  // namespace

bool WriteEntryFile(const EntryToExtract& entry, EntryBuffers& pieces, platform::NewFile& file, Reporter& reporter,
                    bool sweep, bool alone) {
  // The file is written without a name (or under a temporary one that a break removes) as it is
  // unpacked, and takes the entry's name only once it is complete, checked and on the disk.
  if (!file.Begin(entry.path, "", sweep)) {
    reporter.Error("Can't create a temporary file in the current directory.");
    return false;
  }
  FileSink out(file.fd());
  if (!Unpack(entry, pieces, out, reporter, alone)) {
    file.Discard();
    return false;
  }
  SetTime(entry, file.fd());
  return true;
}

bool NameEntryFile(const EntryToExtract& entry, platform::NewFile& file, Reporter& reporter) {
  // A free name is taken at once; a name in use is replaced in one step (a link itself, never what
  // it points at), unless it is the archive being read: an entry named like the archive,
  // extracted where the archive lies, would replace it.
  if (file.Place(platform::NewFile::Replace::kNo)) return true;
  bool placed = false, itself = false;
  if (errno == EEXIST) {
    struct stat there;
    itself = lstat(entry.path.c_str(), &there) == 0 && there.st_dev == entry.archiveDevice &&
             there.st_ino == entry.archiveInode;
    placed = !itself && file.Place(platform::NewFile::Replace::kYes);
  }
  if (placed) return true;
  file.Discard();
  reporter.Error(itself ? Format("%s is the archive itself; it was not extracted.", entry.shownTarget.c_str())
                        : Format("Can't write %s; it was not extracted.", entry.shownTarget.c_str()));
  return false;
}

int ExtractEntryAs(int index, const char* target, EntryBuffers* buffers) {
  EntryBuffers ownBlocks;
  EntryBuffers& blocks = buffers ? *buffers : ownBlocks;
  try {
    ArchiveLock own;
    ArchiveLock::Result locked;
    ArchiveLock* lock = LockFor(szChosenArchiveFile, ArchiveLock::Mode::kShared, own, &locked);
    if (!lock) {
      if (locked == ArchiveLock::Result::kCantOpen) CantOpen(szChosenArchiveFile);
      return 1;
    }
    EntryToExtract entry;
    if (!PrepareEntry(index, target, lock->handle(), &entry)) return 1;
    struct stat archive;
    if (fstat(lock->handle(), &archive) == 0) {
      entry.archiveDevice = archive.st_dev;
      entry.archiveInode = archive.st_ino;
    }
    platform::NewFile file;
    if (!WriteEntryFile(entry, blocks, file, CurrentReporter())) return 1;
    if (!file.Sync()) {
      ErrorMessage(Format("Can't write %s; it was not extracted.", entry.shownTarget.c_str()));
      return 1;
    }
    return NameEntryFile(entry, file, CurrentReporter()) ? 0 : 1;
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
