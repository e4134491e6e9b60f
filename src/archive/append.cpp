// Adding files to the current archive: AppendFile and AppendFileToArchive for one file. The add
// command of the main screen (F6) is in commands/add.cpp.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/read_ahead.h"
#include "archive/rewrite.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "kit/codec_table.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/background_thread.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// The position just after the last counted entry, found by walking the entry headers; -1 when a
// counted entry does not lie wholly inside the file (then appending after it would put the new
// entry where a reader expects the old one's data).
int64_t EndOfCountedEntries(int handle, const ArchiveHead& head) {
  const int64_t size = SeekEnd(handle);
  FileBytes bytes(handle);
  int64_t position = head.firstEntry;
  EntryFields header;
  for (uint64_t i = 0; i < head.count; ++i) {
    int64_t data = 0;
    if (ReadEntryHeader(bytes, head.format, position, &header, &data) != EntryStatus::kOk) return -1;
    if (header.storedSize > size - data) return -1;
    position = data + header.storedSize;
  }
  return position <= size ? position : -1;
}

// The same from the directory in CurrentArchive, where the command's lock has kept it exact: a
// batch of adds does not walk every header again for each file.
int64_t EndOfListedEntries(int handle, const ArchiveHead& head) {
  int64_t end = head.firstEntry;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    end = std::max<int64_t>(end, CurrentArchive[i].lOffset + CurrentArchive[i].lNewSize);
  return end <= SeekEnd(handle) ? end : -1;
}

// The archive's count, written in place: the 2 bytes of format 1.1, or format 2's count with the
// header's checksum (the whole 32-byte header, in one write).
bool WriteCount(int handle, ArchiveVersion format, uint64_t count) {
  if (format == ArchiveVersion::k11) return SeekTo(handle, 7) == 7 && Num2File(handle, static_cast<int>(count));
  const std::string header = EncodeArchiveHeader(ArchiveVersion::k2, count);
  return SeekTo(handle, 0) == 0 && WriteBytes(handle, header.data(), header.size());
}

bool gKeepFormat11 = false;

// Writes an entry's data into the archive and starts the disk's writing of each few megabytes as
// soon as they are there, so that the sync that ends the entry finds little left to do: the disk
// writes while the next bytes are being coded.
class WritebackSink : public ByteSink {
 public:
  WritebackSink(int handle, int64_t start) : handle_(handle), started_(start), written_(start) {}
  bool Write(const uint8_t* bytes, size_t n) override {
    if (!WriteBytes(handle_, bytes, n)) return false;
    written_ += static_cast<int64_t>(n);
    if (written_ - started_ >= kStep) {
      sync_file_range(handle_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
    return true;
  }

 private:
  static constexpr int64_t kStep = 2 << 20;
  int handle_;
  int64_t started_, written_;
};

// The entries of a batch of adds (CountSync::kWithNext) written behind the counted ones and not
// yet counted. A helper thread syncs them, all that are there when it starts, while the next ones
// are read, coded and written; the count takes in those whose sync ended well. A sync that fails
// cuts off the entries it was for and every one written after them, and names each. Until they
// are in, the directory in CurrentArchive already lists them, so that the batch sees them as
// there. At most kMostUncounted wait for a sync, so a failing disk costs a few files at most.
struct Uncounted {
  std::string shown;
  int64_t start, end;  // the entry's header and data
  uint64_t count;      // the count once it is in
};

struct PendingEntries {
  int handle = -1;
  ArchiveVersion format = ArchiveVersion::k11;
  std::string archive;
  std::vector<Uncounted> entries;
  size_t covered = 0;    // the first entries the sync started last is for
  bool syncing = false;  // that sync has not been taken in yet
  bool synced = false;   // its result; written by the syncer, read after waiting for it
  platform::BackgroundThread syncer;
};

constexpr size_t kMostUncounted = 8;
PendingEntries gPending;

// After a sync ended: the count takes in the entries it was for, or all of them are cut off and
// reported. True when they are in.
bool TakeInSynced() {
  PendingEntries& p = gPending;
  p.syncing = false;
  if (p.synced && WriteCount(p.handle, p.format, p.entries[p.covered - 1].count)) {
    p.entries.erase(p.entries.begin(), p.entries.begin() + static_cast<std::ptrdiff_t>(p.covered));
    p.covered = 0;
    return true;
  }
  WriteCount(p.handle, p.format, p.entries.front().count - 1);
  Truncate(p.handle, static_cast<long>(p.entries.front().start));
  for (const Uncounted& e : p.entries)
    ErrorMessage(Format("Writing to %s failed (is the disk full?); %s was not added.", p.archive.c_str(),
                        e.shown.c_str()));
  ReadArchiveInfo(p.archive.c_str());
  p.entries.clear();
  p.covered = 0;
  return false;
}

// Takes in the last sync once it has ended (waiting for it when `wait`), and starts one for the
// entries written since. False when entries were cut off.
bool AdvancePending(bool wait) {
  PendingEntries& p = gPending;
  if (p.syncing) {
    if (!wait && !p.syncer.Idle()) return true;
    p.syncer.Wait();
    if (!TakeInSynced()) return false;
  }
  if (p.entries.empty()) return true;
  p.covered = p.entries.size();
  p.syncing = true;
  p.synced = false;
  const int fd = p.handle;
  p.syncer.Run([fd] { gPending.synced = SyncFile(fd); });
  return true;
}

// Syncs until every pending entry is counted or cut off. True when all are in.
bool SettlePending() {
  bool in = true;
  while (gPending.syncing || !gPending.entries.empty())
    if (!AdvancePending(true)) in = false;
  return in;
}

}  // namespace

void SetKeepFormat11(bool keep) { gKeepFormat11 = keep; }
bool KeepFormat11() { return gKeepFormat11; }

namespace {
int AddOnce(const char* source, const char* givenName, int moveMode, CountSync countSync, bool announce);
}  // namespace

int AppendFile(const char* source, const char* givenName, int moveMode, CountSync countSync) {
  return AddOnce(source, givenName, moveMode, countSync, true);
}

namespace {

// One add; when the archive had to become format 2 first, the add starts again without saying
// "Adding" a second time.
int AddOnce(const char* source, const char* givenName, int moveMode, CountSync countSync, bool announce) {
  const std::string archive = szChosenArchiveFile;
  std::string entryName = givenName;
  std::string shown = ShownName(entryName.c_str());
  if (announce) InfoMessage(Format("Adding %s to %s ...", shown.c_str(), archive.c_str()), 0);

  // The archive, locked for the whole add (or under the command's lock), and opened once: the
  // add measures and writes the very file it locked, whatever happens to the name meanwhile.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen) CantOpen(archive);
    return 1;
  }
  // Format 1.1 exactly as this program writes it ("Velk1.1" and a readable count), or format 2.
  ArchiveHead head;
  FileBytes headBytes(lock->handle());
  const HeadStatus headStatus = ReadArchiveHead(headBytes, &head);
  if (headStatus == HeadStatus::kUnknownVersion) {
    ErrorMessage(Format("%s uses a version of the archive format that this Velk does not know.", archive.c_str()));
    return 1;
  }
  if (headStatus != HeadStatus::kOk || (head.format == ArchiveVersion::k11 && !head.exactSignature11)) {
    InvalidArchiveFile(archive.c_str());
    return 1;
  }

  // The entries before, still being synced, count already.
  const bool pending = !gPending.entries.empty();
  const bool afterPending =
      pending && gPending.handle == lock->handle() && gPending.entries.front().count == head.count + 1;
  if (pending && !afterPending && !SettlePending()) return 1;
  const uint64_t count = afterPending ? gPending.entries.back().count : head.count;
  if (head.format == ArchiveVersion::k11 && count >= kMaxArchiveEntries && gKeepFormat11) {
    ErrorMessage(Format("%s already has the maximum number of files(%d) allowed.", archive.c_str(), kMaxArchiveEntries));
    return 1;
  }

  // The file: a plain name, still there.
  if (!PlainFileName(entryName.c_str())) {
    ErrorMessage(Format("%s can't be added: its name is not a plain file name.", shown.c_str()));
    return 1;
  }
  // Extraction refuses such a name, so the file could never come out again.
  if (!PrintableName(entryName.c_str())) {
    ErrorMessage(Format("%s can't be added: its name has a control character.", shown.c_str()));
    return 1;
  }
  // The type decides how the entry is stored and read back: a file of no known type is no picture.
  const int16_t type = kit::FileTypeOf(entryName);
  if (kit::FindCodec(type) == nullptr) {
    ErrorMessage(Format("%s can't be added: it is not a %s file.", shown.c_str(), kit::KnownTypesText()));
    return 1;
  }
  struct stat sourceStat;
  if (stat(platform::ResolvePath(source).c_str(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    CantOpen(ShownName(source));
    return 1;
  }
  const int64_t oldSize = sourceStat.st_size;
  // An entry is checked whole when it is tested, so a file larger than that can hold is never
  // written: an archive must give back every file it holds.
  if (oldSize > kMaxEntryInMemory) {
    ErrorMessage(Format("%s can't be added: it is larger than %s bytes.", shown.c_str(), CountText(kMaxEntryInMemory).c_str()));
    return 1;
  }

  // A format-1.1 archive stays in that format while the file fits it exactly; else it becomes a
  // format-2 archive first, unless it is to stay in 1.1, where the file is refused as it was.
  if (head.format == ArchiveVersion::k11) {
    const bool fits = FitsFormat11(entryName, oldSize, type) && count < kMaxArchiveEntries;
    if (!fits && gKeepFormat11) {
      if (entryName.size() > 12) {
        ErrorMessage(Format("%s can't be added: names in an archive have at most 12 characters.", shown.c_str()));
        return 1;
      }
      if (oldSize > kMaxStoredSize) {
        ErrorMessage(Format("%s can't be added: it is larger than 16,777,215 bytes.", shown.c_str()));
        return 1;
      }
    } else if (!fits) {
      if (pending && !SettlePending()) return 1;
      if (ConvertToFormat2(*lock, archive) != 0) return 1;
      return AddOnce(source, givenName, moveMode, countSync, false);
    }
  } else if (!ValidEntryName2(entryName)) {
    ErrorMessage(Format("%s can't be added: its name is not UTF-8 of at most 255 bytes.", shown.c_str()));
    return 1;
  }
  const ArchiveVersion format = head.format;
  const int archiveHandle = lock->handle();

  // Bytes after the last counted entry (left by an add that failed or was interrupted) are cut
  // off before the new entry goes in, so they can never end up between counted entries.
  int64_t end = afterPending ? gPending.entries.back().end
                : lock != &own && lock->DirectoryRead() && static_cast<uint64_t>(iNumberOfArchiveFiles) == count
                    ? EndOfListedEntries(archiveHandle, head)
                    : EndOfCountedEntries(archiveHandle, head);
  if (end < 0) {
    InvalidArchiveFile(archive.c_str());
    return 1;
  }

  // The file is read a piece at a time and never held whole. On the screen, where the progress
  // row starts from the size of the zero-run form, a first reading measures that form. A file
  // that gives other bytes the second time, or more than its size, changed meanwhile.
  // (errno as the failed read left it.)
  auto unreadable = [&] {
    return Format("Can't read %s: %s; it was not added.", ShownName(source).c_str(), std::strerror(errno));
  };
  const std::string changed = Format("%s changed while it was being added; it was not added.", shown.c_str());
  int in = OpenRead(source);
  int64_t measured = in < 0 ? -1 : 0;
  size_t formSize = kFormSizeUnknown;
  if (in >= 0 && CurrentReporter().ShowsProgress() && StoredInZeroRunForm(type)) {
    FileSource measure(in);
    try {
      measured = StoredFormSize(measure, static_cast<size_t>(oldSize), type);
    } catch (const std::bad_alloc&) {
      CloseFile(in);
      ErrorMessage(NoMemoryText(shown));
      return 1;
    }
    formSize = static_cast<size_t>(measured);
  }
  if (measured < 0 || SeekTo(in, 0) != 0) {
    const std::string message = measured == -2 ? changed : unreadable();
    CloseFile(in);
    ErrorMessage(message);
    return 1;
  }
  struct stat opened;
  const bool timeKnown = fstat(in, &opened) == 0;

  // The entry goes after the last counted one, where readers do not look; the count is raised
  // only once the entry is completely on the disk, so a reader never sees a half-written entry.
  // Whatever goes wrong before, the file is cut back to its counted entries.
  auto fail = [&](const std::string& message) {
    CloseFile(in);
    in = -1;
    Truncate(archiveHandle, static_cast<long>(end));
    ErrorMessage(message);
    return 1;
  };
  const std::string diskFull =
      Format("Writing to %s failed (is the disk full?); %s was not added.", archive.c_str(), shown.c_str());
  // The data is written behind the room for its header, which follows once its size is known.
  const int64_t headerSize = format == ArchiveVersion::k11 ? kEntryHeaderSize : EntryHeaderSize2(entryName.size());
  const int64_t data = end + headerSize;
  // (Only when there are such bytes: a truncate waits for the sync of the entry before.)
  if ((SeekEnd(archiveHandle) != end && !Truncate(archiveHandle, static_cast<long>(end))) ||
      SeekTo(archiveHandle, static_cast<long>(data)) != data)
    return fail(diskFull);
  // In a batch of adds the file may have been read ahead already.
  std::unique_ptr<BatchSource> readAhead;
  if (FilesReadAhead* ahead = FilesReadAhead::Current(); ahead && formSize == kFormSizeUnknown)
    readAhead = ahead->Claim(source, type, in, static_cast<size_t>(oldSize));
  FileSource from(in);
  WritebackSink to(archiveHandle, data);
  uint64_t stored = 0;
  StoredSums sums;
  StoreResult streamed;
  try {
    streamed = StreamStoredData(from, static_cast<size_t>(oldSize), formSize, type, to, &stored, readAhead.get(),
                                format == ArchiveVersion::k2 ? &sums : nullptr);
  } catch (const std::bad_alloc&) {
    readAhead.reset();
    return fail(NoMemoryText(shown));
  }
  switch (streamed) {
    case StoreResult::kOk: break;
    case StoreResult::kReadFailed: return fail(unreadable());
    case StoreResult::kChanged: return fail(changed);
    case StoreResult::kWriteFailed: return fail(diskFull);
  }
  CloseFile(in);
  in = -1;
  if (format == ArchiveVersion::k11 && stored > static_cast<uint64_t>(kMaxStoredSize)) {
    if (gKeepFormat11)
      return fail(Format("%s can't be added: its compressed form is larger than 16,777,215 bytes.", shown.c_str()));
    // Its stored form does not fit the 3-byte size: the archive becomes format 2 for it.
    Truncate(archiveHandle, static_cast<long>(end));
    if (pending && !SettlePending()) return 1;
    if (ConvertToFormat2(*lock, archive) != 0) return 1;
    return AddOnce(source, givenName, moveMode, countSync, false);
  }
  EntryFields entry;
  entry.name = entryName;
  entry.storedSize = static_cast<int64_t>(stored);
  entry.oldSize = oldSize;
  std::string header;
  if (format == ArchiveVersion::k11) {
    header.resize(kEntryHeaderSize);
    EncodeHeader11(entry, reinterpret_cast<uint8_t*>(header.data()));
  } else {
    entry.type = type;
    entry.flags = kHasChecksum;
    entry.checksum = sums.file;
    entry.storedChecksum = sums.stored;
    if (timeKnown) {
      entry.flags |= kHasModified;
      entry.modified = static_cast<int64_t>(opened.st_mtim.tv_sec) * 1000000000 + opened.st_mtim.tv_nsec;
    }
    header = EncodeHeader2(entry);
  }
  if (SeekTo(archiveHandle, static_cast<long>(end)) != end || !WriteBytes(archiveHandle, header.data(), header.size()))
    return fail(diskFull);

  // In a batch under the command's lock, this entry is synced while the next ones are made; the
  // ones before it are taken in as their syncs end. If one of those failed, this one, written
  // behind it, goes too.
  if (countSync == CountSync::kWithNext && !moveMode && lock != &own) {
    // The directory gains the entry: where the lock kept it exact, without reading it all again
    // (and else read once all before it are in).
    if (!lock->DirectoryRead() || static_cast<uint64_t>(iNumberOfArchiveFiles) != count) {
      if (afterPending && !SettlePending()) {
        ErrorMessage(diskFull);
        return 1;
      }
      ReadArchiveInfo(archive.c_str());
    }
    if (static_cast<uint64_t>(iNumberOfArchiveFiles) == count && iNumberOfArchiveFiles < INT32_MAX) {
      FileRecord* records = ListRoom(CurrentArchive, static_cast<size_t>(iNumberOfArchiveFiles) + 1);
      FileRecord& r = records[iNumberOfArchiveFiles++];
      r = FileRecord{};
      SetEntryRecord(r, entry, end, data);
      SortDirectory();
    }
    gPending.handle = archiveHandle;
    gPending.format = format;
    gPending.archive = archive;
    gPending.entries.push_back({shown, end, data + static_cast<int64_t>(stored), count + 1});
    // A failed sync named this entry with the others it cut off.
    return AdvancePending(gPending.entries.size() > kMostUncounted) ? 0 : 1;
  }
  if (afterPending && !SettlePending()) {  // that cut this entry off as well
    ErrorMessage(diskFull);
    return 1;
  }
  if (!SyncFile(archiveHandle)) return fail(diskFull);
  const bool syncCount = countSync == CountSync::kNow || moveMode;
  if (!WriteCount(archiveHandle, format, count + 1) || (syncCount && !SyncFile(archiveHandle))) {
    // The count may or may not have reached the disk; put the old one back before cutting the
    // entry off again.
    WriteCount(archiveHandle, format, count);
    return fail(diskFull);
  }

  ReadArchiveInfo(archive.c_str());
  if (moveMode && !DeleteFile(source)) {
    ErrorMessage(Format("%s was added to the archive but could not be deleted.", ShownName(source).c_str()));
    return 1;
  }
  return 0;
}

}  // namespace

int AppendFileToArchive(const char* name, int moveMode) { return AppendFile(name, name, moveMode); }

int SyncArchiveCount() {
  if (!SettlePending()) return 1;
  const std::string archive = szChosenArchiveFile;
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (lock && SyncFile(lock->handle())) return 0;
  ErrorMessage(Format("Writing to %s failed (is the disk full?).", archive.c_str()));
  return 1;
}

std::string ShownName(const char* name) {
  return CurrentReporter().ShownName(name);
}

}  // namespace velk
