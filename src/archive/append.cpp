// Adding files to the current archive: AppendFile and AppendFileToArchive for one file. The add
// command of the main screen (F6) is in commands/add.cpp.
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/read_ahead.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "kit/codec_table.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/background_thread.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

// lOffset is a signed 32-bit position: an archive must not grow past what it can hold.
constexpr int64_t kMaxArchiveSize = INT32_MAX;

// The position just after the last counted entry, found by walking the entry headers; -1 when a
// counted entry does not lie wholly inside the file (then appending after it would put the new
// entry where a reader expects the old one's data).
int64_t EndOfCountedEntries(int handle, int count) {
  int64_t size = SeekEnd(handle);
  int64_t position = 9;
  for (int i = 0; i < count; ++i) {
    if (position + kEntryHeaderSize > size) return -1;
    if (SeekTo(handle, static_cast<long>(position + 12)) < 0) return -1;
    int32_t stored = File3Num(handle);
    if (stored < 0) return -1;
    position += kEntryHeaderSize + stored;
    if (position > size) return -1;
  }
  return position;
}

// The same from the directory in CurrentArchive, where the command's lock has kept it exact: a
// batch of adds does not walk every header again for each file.
int64_t EndOfListedEntries(int handle) {
  int64_t end = 9;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    end = std::max<int64_t>(end, int64_t{CurrentArchive[i].lOffset} + CurrentArchive[i].lNewSize);
  return end <= SeekEnd(handle) ? end : -1;
}

// The 39-byte entry header of a newly added entry: name, stored size, old size, the reserved byte
// and an empty description.
void EntryHeader(uint8_t* header, const char* name, int32_t stored, int32_t old) {
  std::memset(header, 0, kEntryHeaderSize);
  std::memcpy(header, name, std::strlen(name));  // name, NUL-padded unless it fills 12 bytes
  header[12] = static_cast<uint8_t>(stored >> 16);  // stored size, big-endian
  header[13] = static_cast<uint8_t>(stored >> 8);
  header[14] = static_cast<uint8_t>(stored);
  header[15] = static_cast<uint8_t>(old >> 16);  // old size, big-endian
  header[16] = static_cast<uint8_t>(old >> 8);
  header[17] = static_cast<uint8_t>(old);
  // header[18]: reserved, 0; header[19..38]: the description, empty
}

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
  int count;           // the count once it is in
};

struct PendingEntries {
  int handle = -1;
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
  if (p.synced && SeekTo(p.handle, 7) == 7 && Num2File(p.handle, p.entries[p.covered - 1].count)) {
    p.entries.erase(p.entries.begin(), p.entries.begin() + static_cast<std::ptrdiff_t>(p.covered));
    p.covered = 0;
    return true;
  }
  SeekTo(p.handle, 7);
  Num2File(p.handle, p.entries.front().count - 1);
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

bool IsRegularFile(const char* path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::ResolvePath(path), ec);
}

}  // namespace

int AppendFile(const char* source, const char* entryName, int moveMode, CountSync countSync) {
  const std::string archive = szChosenArchiveFile;
  const std::string shown = ShownName(entryName);
  InfoMessage(Format("Adding %s to %s ...", shown.c_str(), archive.c_str()), 0);

  // The archive, locked for the whole add (or under the command's lock), and opened once: the
  // add measures and writes the very file it locked, whatever happens to the name meanwhile.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen) CantOpen(archive);
    return 1;
  }
  const int archiveHandle = lock->handle();
  // Exactly this version's signature and a readable count.
  char signature[7];
  const std::string expected = ArchiveSignature();
  int count = -1;
  if (SeekTo(archiveHandle, 0) == 0 && ReadBytes(archiveHandle, signature, 7) == 7 &&
      std::memcmp(signature, expected.data(), 7) == 0)
    count = File2Num(archiveHandle);
  if (count < 0) {
    InvalidArchiveFile(archive.c_str());
    return 1;
  }
  // The entries before, still being synced, count already.
  const bool pending = !gPending.entries.empty();
  const bool afterPending = pending && gPending.handle == archiveHandle && gPending.entries.front().count == count + 1;
  if (pending && !afterPending && !SettlePending()) return 1;
  if (afterPending) count = gPending.entries.back().count;
  if (count >= kMaxArchiveEntries) {
    ErrorMessage(Format("%s already has the maximum number of files(%d) allowed.", archive.c_str(),
                        kMaxArchiveEntries));
    return 1;
  }
  // Bytes after the last counted entry (left by an add that failed or was interrupted) are cut
  // off before the new entry goes in, so they can never end up between counted entries.
  int64_t end = afterPending ? gPending.entries.back().end
                : lock != &own && lock->DirectoryRead() && iNumberOfArchiveFiles == count
                    ? EndOfListedEntries(archiveHandle)
                    : EndOfCountedEntries(archiveHandle, count);
  if (end < 0) {
    InvalidArchiveFile(archive.c_str());
    return 1;
  }

  // The file: a plain name that fits the entry's 12 bytes, still there, and small enough for the
  // 3-byte sizes.
  if (std::strlen(entryName) > 12) {
    ErrorMessage(Format("%s can't be added: names in an archive have at most 12 characters.", shown.c_str()));
    return 1;
  }
  if (!PlainFileName(entryName)) {
    ErrorMessage(Format("%s can't be added: its name is not a plain file name.", shown.c_str()));
    return 1;
  }
  // Extraction refuses such a name, so the file could never come out again.
  if (!PrintableName(entryName)) {
    ErrorMessage(Format("%s can't be added: its name has a control character.", shown.c_str()));
    return 1;
  }
  // The type decides how the entry is stored and read back: a file of no known type is no picture.
  const int16_t type = kit::FileTypeOf(entryName);
  if (kit::FindCodec(type) == nullptr) {
    ErrorMessage(Format("%s can't be added: it is not a %s file.", shown.c_str(), kit::KnownTypesText()));
    return 1;
  }
  int32_t oldSize = GetFsize(source);
  if (oldSize < 0 || !IsRegularFile(source)) {
    CantOpen(ShownName(source));
    return 1;
  }
  if (oldSize > kMaxStoredSize) {
    ErrorMessage(Format("%s can't be added: it is larger than 16,777,215 bytes.", shown.c_str()));
    return 1;
  }

  // The file is read a piece at a time and never held whole. On the screen, where the progress
  // row starts from the size of the zero-run form, a first reading measures that form. A file
  // that gives other bytes the second time, or more than its size, changed meanwhile.
  const std::string unreadable = Format("Can't read %s; it was not added.", ShownName(source).c_str());
  const std::string changed = Format("%s changed while it was being added; it was not added.", shown.c_str());
  int in = OpenRead(source);
  int64_t measured = in < 0 ? -1 : 0;
  size_t formSize = kFormSizeUnknown;
  if (in >= 0 && CurrentReporter().ShowsProgress() && StoredInZeroRunForm(type)) {
    FileSource measure(in);
    measured = StoredFormSize(measure, static_cast<size_t>(oldSize), type);
    formSize = static_cast<size_t>(measured);
  }
  if (measured < 0 || SeekTo(in, 0) != 0) {
    CloseFile(in);
    ErrorMessage(measured == -2 ? changed : unreadable);
    return 1;
  }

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
  const int64_t data = end + kEntryHeaderSize;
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
  StoreResult streamed;
  try {
    streamed = StreamStoredData(from, static_cast<size_t>(oldSize), formSize, type, to, &stored, readAhead.get());
  } catch (const std::bad_alloc&) {
    readAhead.reset();
    return fail(NoMemoryText(shown));
  }
  switch (streamed) {
    case StoreResult::kOk: break;
    case StoreResult::kReadFailed: return fail(unreadable);
    case StoreResult::kChanged: return fail(changed);
    case StoreResult::kWriteFailed: return fail(diskFull);
  }
  CloseFile(in);
  in = -1;
  if (stored > static_cast<uint64_t>(kMaxStoredSize))
    return fail(Format("%s can't be added: its compressed form is larger than 16,777,215 bytes.", shown.c_str()));
  if (data + static_cast<int64_t>(stored) > kMaxArchiveSize)
    return fail(Format("%s can't be added: %s would grow past 2,147,483,647 bytes.", shown.c_str(), archive.c_str()));
  uint8_t header[kEntryHeaderSize];
  EntryHeader(header, entryName, static_cast<int32_t>(stored), oldSize);
  if (SeekTo(archiveHandle, static_cast<long>(end)) != end || !WriteBytes(archiveHandle, header, sizeof header))
    return fail(diskFull);

  // In a batch under the command's lock, this entry is synced while the next ones are made; the
  // ones before it are taken in as their syncs end. If one of those failed, this one, written
  // behind it, goes too.
  if (countSync == CountSync::kWithNext && !moveMode && lock != &own) {
    // The directory gains the entry: where the lock kept it exact, without reading it all again
    // (and else read once all before it are in).
    if (!lock->DirectoryRead() || iNumberOfArchiveFiles != count) {
      if (afterPending && !SettlePending()) {
        ErrorMessage(diskFull);
        return 1;
      }
      ReadArchiveInfo(archive.c_str());
    }
    if (iNumberOfArchiveFiles == count && count < kMaxArchiveEntries) {
      FileRecord& r = CurrentArchive[iNumberOfArchiveFiles++];
      r = FileRecord{};
      std::snprintf(r.szName, sizeof r.szName, "%s", entryName);
      r.lNewSize = static_cast<int32_t>(stored);
      r.lOldSize = oldSize;
      r.lOffset = static_cast<int32_t>(data);
      std::stable_sort(CurrentArchive.begin(), CurrentArchive.begin() + iNumberOfArchiveFiles,
                       [](const FileRecord& a, const FileRecord& b) { return std::strcmp(a.szName, b.szName) < 0; });
    }
    gPending.handle = archiveHandle;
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
  if (SeekTo(archiveHandle, 7) != 7 || !Num2File(archiveHandle, count + 1) ||
      (syncCount && !SyncFile(archiveHandle))) {
    // The count may or may not have reached the disk; put the old one back before cutting the
    // entry off again.
    SeekTo(archiveHandle, 7);
    Num2File(archiveHandle, count);
    return fail(diskFull);
  }

  ReadArchiveInfo(archive.c_str());
  if (moveMode && !DeleteFile(source)) {
    ErrorMessage(Format("%s was added to the archive but could not be deleted.", ShownName(source).c_str()));
    return 1;
  }
  return 0;
}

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
