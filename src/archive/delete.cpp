// Deleting entries: the archive is rewritten without the marked entries. The delete command (F5)
// is in commands/.
//
// The new archive is written beside the old one, in the same directory, so that renaming it over
// the old one is a single atomic step: until then the old archive is untouched, and if anything
// fails it stays as it was. While it is written it has no name (or a temporary one that a signal
// or the next run removes).
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {
namespace {

bool Marked(const char* name) {
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    if (CurrentArchive[i].cMark && std::strncmp(CurrentArchive[i].szName, name, 12) == 0) return true;
  return false;
}

enum class Rewrite { kDone, kInvalid, kWriteFailed };

// Copies the archive from `in` to `out`, leaving out the marked entries, and writes the new count.
Rewrite CopyKeptEntries(int in, int out) {
  char signature[7];
  if (ReadBytes(in, signature, 7) != 7 || std::memcmp(signature, ArchiveSignature().data(), 4) != 0)
    return Rewrite::kInvalid;
  if (!WriteBytes(out, signature, 7)) return Rewrite::kWriteFailed;
  int count = File2Num(in);
  if (count < 0 || count > kMaxArchiveEntries) return Rewrite::kInvalid;
  if (!Num2File(out, count)) return Rewrite::kWriteFailed;
  int kept = count;
  for (int i = 0; i < count; ++i) {
    char name[13] = {};
    if (ReadBytes(in, name, 12) != 12) return Rewrite::kInvalid;
    bool drop = Marked(name);
    if (drop)
      InfoMessage(Format("Deleting %s from the archive", ShownName(name).c_str()), 0);
    else if (!WriteBytes(out, name, 12))
      return Rewrite::kWriteFailed;
    int32_t stored = File3Num(in);
    if (stored < 0) return Rewrite::kInvalid;
    int64_t rest = static_cast<int64_t>(stored) + 24;  // old size, reserved byte, description, data
    if (drop) {
      SeekBy(in, static_cast<long>(rest));
      --kept;
      continue;
    }
    if (!Num3File(out, stored)) return Rewrite::kWriteFailed;
    switch (CopyBytes(in, out, rest)) {
      case CopyResult::kDone: break;
      case CopyResult::kWriteFailed: return Rewrite::kWriteFailed;
      default: return Rewrite::kInvalid;  // the entry's data ends early
    }
  }
  // The new count, before the file is made durable and takes the old one's place.
  if (SeekTo(out, 7) != 7 || !Num2File(out, kept)) return Rewrite::kWriteFailed;
  return Rewrite::kDone;
}

}  // namespace

int DeleteMarkedEntries() {
  const std::string archive = szChosenArchiveFile;
  // A file that may not be written (read-only, say) is not rewritten either.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen)
      ErrorMessage(Format("Can't open archive file %s.", archive.c_str()));
    return 1;
  }
  const int in = lock->handle();
  // The archive as it is on the disk (its case resolved, links followed), so that the new file
  // lands beside it and takes its place, keeping its permissions.
  std::string path = platform::ResolvePath(archive);
  std::error_code ec;
  if (auto real = std::filesystem::canonical(path, ec); !ec) path = real.string();
  platform::NewFile out;
  if (!out.Begin(path)) {
    ErrorMessage(Format("Can't create a temporary file beside %s; the archive is unchanged.", archive.c_str()));
    return 1;
  }
  struct stat mode;
  if (fstat(in, &mode) == 0) fchmod(out.fd(), mode.st_mode & 07777);
  Rewrite result = SeekTo(in, 0) == 0 ? CopyKeptEntries(in, out.fd()) : Rewrite::kInvalid;
  if (result == Rewrite::kInvalid) {
    out.Discard();
    InvalidArchiveFile(archive.c_str());
    return 1;
  }
  // The new file is locked before it takes the archive's name, so a command waiting for the old
  // one finds the new one still locked.
  if (result == Rewrite::kWriteFailed || flock(out.fd(), LOCK_EX) != 0) {
    out.Discard();
    ErrorMessage(Format("Writing the new %s failed (is the disk full?); the archive is unchanged.", archive.c_str()));
    return 1;
  }
  if (!out.Commit()) {
    ErrorMessage(Format("Can't replace %s; the archive is unchanged.", archive.c_str()));
    return 1;
  }
  lock->MoveTo(out.TakeDescriptor());
  ReadArchiveInfo(archive.c_str());
  return 0;
}

}  // namespace velk
