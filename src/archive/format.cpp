#include "archive/format.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/lock.h"
#include "platform/files.h"
#include "platform/temp_registry.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

std::string ArchiveSignature() {
  char signature[16];
  std::snprintf(signature, sizeof signature, "Velk%.1f", kVersion);
  return signature;
}

int File2Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 2) != 2) return -1;
  return static_cast<int16_t>(CompressBuffer[0] * 256 + CompressBuffer[1]);
}

int32_t File3Num(int handle) {
  if (ReadBytes(handle, CompressBuffer, 3) != 3) return -1;
  return CompressBuffer[0] * 65536 + CompressBuffer[1] * 256 + CompressBuffer[2];
}

bool Num2File(int handle, int value) {
  CompressBuffer[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
  CompressBuffer[1] = static_cast<uint8_t>(value & 0xFF);
  return WriteBytes(handle, CompressBuffer, 2);
}

bool Num3File(int handle, int32_t value) {
  CompressBuffer[0] = static_cast<uint8_t>((value >> 16) & 0xFF);
  CompressBuffer[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  CompressBuffer[2] = static_cast<uint8_t>(value & 0xFF);
  return WriteBytes(handle, CompressBuffer, 3);
}

void InvalidArchiveFile(const char* name) { ErrorMessage(std::string(name) + " is an invalid Velk archive"); }

namespace {

// The directory is read with small reads and a skip over each entry's data, so reading costs time
// in the number of entries, not in the size of the archive. Sources: a file, or bytes in memory.
// The file is read at a position kept here, a small window at a time: one read for each entry's
// header, with no seeking.
struct FileSource {
  int handle = -1;
  int64_t position = 0;
  uint8_t window[64];
  int64_t windowAt = -1;
  size_t windowSize = 0;
  bool Read(void* out, size_t n) {
    if (position < 0) return false;
    if (windowAt < 0 || position < windowAt || position + static_cast<int64_t>(n) > windowAt + static_cast<int64_t>(windowSize)) {
      if (n > sizeof window) return false;
      ssize_t got;
      do got = pread(handle, window, sizeof window, position);
      while (got < 0 && errno == EINTR);
      if (got < 0) return false;
      windowAt = position;
      windowSize = static_cast<size_t>(got);
      if (n > windowSize) return false;
    }
    std::memcpy(out, window + (position - windowAt), n);
    position += static_cast<int64_t>(n);
    return true;
  }
  void Skip(int64_t n) { position += n; }
  int64_t Position() { return position; }
};

struct MemorySource {
  const uint8_t* data;
  size_t size;
  int64_t position = 0;
  bool Read(void* out, size_t n) {
    if (position < 0 || static_cast<uint64_t>(position) + n > size) return false;
    std::memcpy(out, data + position, n);
    position += static_cast<int64_t>(n);
    return true;
  }
  void Skip(int64_t n) { position += n; }
  int64_t Position() { return position; }
};

template <typename Source>
DirectoryStatus ReadDirectory(Source& source, FileRecord* records, int16_t* count) {
  uint8_t header[9];
  if (!source.Read(header, 7)) return DirectoryStatus::kBadHeader;
  if (std::memcmp(header, ArchiveSignature().data(), 4) != 0) return DirectoryStatus::kBadHeader;
  if (!source.Read(header + 7, 2)) return DirectoryStatus::kBadHeader;
  int entries = header[7] * 256 + header[8];
  // FF FF is what a failed read gives; and the table holds 256 records, so a larger count cannot be
  // a directory this program wrote.
  if (entries > kMaxArchiveEntries) return DirectoryStatus::kBadHeader;
  *count = static_cast<int16_t>(entries);
  for (int i = 0; i < entries; ++i) {
    FileRecord& r = records[i];
    r.sLongName.clear();
    uint8_t sizes[7];
    if (!source.Read(r.szName, 12)) return DirectoryStatus::kBadEntry;
    r.szName[12] = 0;
    if (!source.Read(sizes, 6)) return DirectoryStatus::kBadEntry;
    r.lNewSize = sizes[0] * 65536 + sizes[1] * 256 + sizes[2];
    r.lOldSize = sizes[3] * 65536 + sizes[4] * 256 + sizes[5];
    source.Skip(1);  // the reserved byte
    if (!source.Read(r.szDescription, 20)) return DirectoryStatus::kBadEntry;
    r.szDescription[20] = 0;
    r.lOffset = static_cast<int32_t>(source.Position());
    source.Skip(r.lNewSize);  // past the end is no error in itself; the next read then fails
    r.cMark = 0;
  }
  return DirectoryStatus::kValid;
}

}  // namespace

DirectoryStatus ParseDirectory(const uint8_t* data, size_t size, FileRecord* records, int16_t* count) {
  MemorySource source{data, size};
  return ReadDirectory(source, records, count);
}

int ReadArchiveInfo(const char* name) {
  // Read under a shared lock (the command's own when it holds one), so that no command is
  // changing the archive meanwhile.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(szChosenArchiveFile, ArchiveLock::Mode::kShared, own, &locked);
  if (locked == ArchiveLock::Result::kBusy) return 1;
  DirectoryStatus status = DirectoryStatus::kBadHeader;
  if (lock && SeekTo(lock->handle(), 0) == 0) {
    FileSource source;
    source.handle = lock->handle();
    status = ReadDirectory(source, CurrentArchive.data(), &iNumberOfArchiveFiles);
  }
  if (status != DirectoryStatus::kValid) {
    InvalidArchiveFile(name);
    return 1;
  }
  if (lock != &own) lock->NoteDirectoryRead();
  // Ascending name order, bytes compared as unsigned values; entries of equal names keep their
  // order (as the lists' exchange sort keeps them).
  std::stable_sort(CurrentArchive.begin(), CurrentArchive.begin() + iNumberOfArchiveFiles,
                   [](const FileRecord& a, const FileRecord& b) { return std::strcmp(a.szName, b.szName) < 0; });
  return 0;
}

int CleanUp() {
  platform::RemoveRegisteredTemps();
  if (szTempConv[0] == 0) return 0;
  // Build the path without allocating: this runs inside the break handler.
  char path[sizeof szTempConvDir + sizeof szTempConv + 1];
  size_t n = 0;
  for (size_t i = 0; szTempConvDir[i] && n < sizeof szTempConvDir; ++i) path[n++] = szTempConvDir[i];
  if (n > 0 && path[n - 1] != '/') path[n++] = '/';
  for (size_t i = 0; szTempConv[i] && i < sizeof szTempConv - 1; ++i) path[n++] = szTempConv[i];
  path[n] = 0;
  unlink(path);
  return 0;
}

}  // namespace velk
