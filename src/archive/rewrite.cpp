#include "archive/rewrite.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/entry_memory.h"
#include "archive/temp_files.h"
#include "archive/entry_data.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {
namespace {

bool WriteAll(int fd, const std::string& bytes) { return WriteBytes(fd, bytes.data(), bytes.size()); }

// A format-1.1 entry as a format-2 header: its type from its name, the checksum of the file its
// data gives (none when the data does not decode), the checksum of its stored data.
EntryFields TakeOver(const std::string& archive, const EntryFields& old, int64_t headerAt, int64_t data,
                     std::string* stored, int in) {
  EntryFields h = old;
  h.type = StoredType(old.name.c_str());
  h.flags = 0;
  h.modified = 0;
  stored->resize(static_cast<size_t>(old.storedSize));
  const bool read = SeekTo(in, static_cast<long>(data)) == data &&
                    ReadBytes(in, stored->data(), stored->size()) == static_cast<long>(stored->size());
  h.storedChecksum = Checksum(stored->data(), stored->size());
  if (read) {
    FileRecord record;
    SetEntryRecord(record, old, headerAt, data);
    ByteBlock file;
    if (ReadEntryIntoMemory(archive, record, h.type, nullptr, &file) == EntryReadResult::kOk) {
      h.checksum = Checksum(file.data.get(), file.size);
      h.flags |= kHasChecksum;
    }
  }
  return h;
}

// The entries' places in the file from the directory read under the command's lock, in file order,
// when it holds every entry of `head` back to back; else empty (the entries are walked instead).
struct Place {
  int64_t header, end;
  std::string name;
};
std::vector<Place> KnownPlaces(const ArchiveHead& head) {
  std::vector<Place> places;
  if (static_cast<uint64_t>(iNumberOfArchiveFiles) != head.count) return places;
  places.reserve(static_cast<size_t>(iNumberOfArchiveFiles));
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const FileRecord& r = CurrentArchive[static_cast<size_t>(i)];
    places.push_back({r.lHeader, r.lOffset + r.lNewSize, EntryName(r)});
  }
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.header < b.header; });
  int64_t at = head.firstEntry;
  for (const Place& p : places) {
    if (p.header != at || p.end < p.header) return {};
    at = p.end;
  }
  return places;
}

RewriteResult CopyEntries(const std::string& archive, int in, int out, const RewritePlan& plan, bool directoryKnown) {
  FileBytes bytes(in);
  ArchiveHead head;
  if (ReadArchiveHead(bytes, &head) != HeadStatus::kOk) return RewriteResult::kInvalid;
  const ArchiveVersion to = plan.toFormat2 ? ArchiveVersion::k2 : head.format;
  const bool same = head.format == to;
  // A 1.1 archive keeps its seven signature bytes as they were.
  std::string start = EncodeArchiveHeader(to, 0);
  if (same && head.format == ArchiveVersion::k11 && !bytes.ReadAt(0, start.data(), 7)) return RewriteResult::kInvalid;
  if (SeekTo(out, 0) != 0 || !WriteAll(out, start)) return RewriteResult::kWriteFailed;
  uint64_t kept = 0;
  int64_t position = head.firstEntry;
  std::string stored;
  // Kept entries that follow each other are copied as one range, headers and data exactly as
  // they are: an archive less one entry is two copies.
  int64_t runStart = -1, runEnd = -1;
  auto copyRun = [&]() {
    if (runStart < 0) return RewriteResult::kDone;
    const int64_t from = runStart;
    runStart = -1;
    if (SeekTo(in, static_cast<long>(from)) != from) return RewriteResult::kInvalid;
    switch (CopyBytes(in, out, runEnd - from)) {
      case CopyResult::kDone: return RewriteResult::kDone;
      case CopyResult::kWriteFailed: return RewriteResult::kWriteFailed;
      default: return RewriteResult::kInvalid;  // an entry's data ends early
    }
  };
  // With the directory the command read under its lock, no header is read again.
  const std::vector<Place> places = same && directoryKnown ? KnownPlaces(head) : std::vector<Place>();
  for (const Place& p : places) {
    if (plan.keep && !plan.keep(p.name)) {
      if (RewriteResult r = copyRun(); r != RewriteResult::kDone) return r;
      continue;
    }
    ++kept;
    if (runStart < 0) runStart = p.header;
    runEnd = p.end;
  }
  for (uint64_t i = places.empty() ? 0 : head.count; i < head.count; ++i) {
    EntryFields h;
    int64_t data = 0;
    if (ReadEntryHeader(bytes, head.format, position, &h, &data) != EntryStatus::kOk) return RewriteResult::kInvalid;
    const int64_t next = data + h.storedSize;
    if (plan.keep && !plan.keep(h.name)) {
      if (RewriteResult r = copyRun(); r != RewriteResult::kDone) return r;
      position = next;
      continue;
    }
    ++kept;
    if (same) {
      if (runStart < 0) runStart = position;
      runEnd = next;
    } else {
      EntryFields now = TakeOver(archive, h, position, data, &stored, in);
      if (stored.size() != static_cast<size_t>(h.storedSize)) return RewriteResult::kInvalid;
      if (!WriteAll(out, EncodeHeader2(now)) || !WriteAll(out, stored)) return RewriteResult::kWriteFailed;
    }
    position = next;
  }
  if (RewriteResult r = copyRun(); r != RewriteResult::kDone) return r;
  // The new count, before the file is made durable and takes the old one's place.
  std::string header = EncodeArchiveHeader(to, kept);
  if (same && head.format == ArchiveVersion::k11) header.replace(0, 7, start, 0, 7);
  if (SeekTo(out, 0) != 0 || !WriteAll(out, header)) return RewriteResult::kWriteFailed;
  return RewriteResult::kDone;
}

}  // namespace

RewriteResult RewriteArchive(ArchiveLock& lock, const std::string& archive, const RewritePlan& plan) {
  const int in = lock.handle();
  struct stat held;
  if (fstat(in, &held) == 0 && held.st_nlink > 1) return RewriteResult::kLinked;
  // The archive as it is on the disk (its case resolved, links followed), so that the new file
  // lands beside it and takes its place, keeping its permissions.
  std::string path = platform::ResolvePath(archive);
  std::error_code ec;
  if (auto real = std::filesystem::canonical(path, ec); !ec) path = real.string();
  platform::NewFile out;
  if (!out.Begin(path)) return RewriteResult::kCantCreate;
  struct stat mode;
  if (fstat(in, &mode) == 0) fchmod(out.fd(), mode.st_mode & 07777);
  RewriteResult result = CopyEntries(archive, in, out.fd(), plan, lock.DirectoryRead());
  if (result != RewriteResult::kDone) {
    out.Discard();
    return result;
  }
  // The new file is locked before it takes the archive's name, so a command waiting for the old
  // one finds the new one still locked.
  if (flock(out.fd(), LOCK_EX) != 0) {
    out.Discard();
    return RewriteResult::kWriteFailed;
  }
  if (!out.Commit()) return RewriteResult::kCantReplace;
  lock.MoveTo(out.TakeDescriptor());
  return RewriteResult::kDone;
}

int ConvertToFormat2(ArchiveLock& lock, const std::string& archive) {
  RewritePlan plan;
  plan.toFormat2 = true;
  if (ReportRewrite(RewriteArchive(lock, archive, plan), archive) != 0) return 1;
  InfoMessage(Format("%s now uses archive format 2; Velk 1.1 cannot read it.", archive.c_str()), 0);
  return ReadArchiveInfo(archive.c_str());
}

int ReportRewrite(RewriteResult result, const std::string& archive) {
  if (result == RewriteResult::kDone) return 0;
  if (result == RewriteResult::kInvalid)
    InvalidArchiveFile(archive.c_str());
  else
    ErrorMessage(RewriteFailure(result, archive));
  return 1;
}

std::string RewriteFailure(RewriteResult result, const std::string& archive) {
  const char* a = archive.c_str();
  switch (result) {
    case RewriteResult::kCantCreate: return Format("Can't create a temporary file beside %s; the archive is unchanged.", a);
    case RewriteResult::kWriteFailed:
      return Format("Writing the new %s failed (is the disk full?); the archive is unchanged.", a);
    case RewriteResult::kCantReplace: return Format("Can't replace %s; the archive is unchanged.", a);
    case RewriteResult::kLinked:
      return Format("%s has more than one name (hard links), and a rewritten archive would take only one of "
                    "them; the archive is unchanged.", a);
    default: return Format("%s is an invalid Velk archive", a);
  }
}

}  // namespace velk
