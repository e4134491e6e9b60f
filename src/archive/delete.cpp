// Deleting entries: the archive is rewritten without the marked entries (archive/rewrite). The
// delete command (F5) is in commands/.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "archive/format.h"
#include "archive/lock.h"
#include "archive/rewrite.h"
#include "archive/store.h"
#include "platform/format.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

int DeleteMarkedEntries() {
  const std::string archive = szChosenArchiveFile;
  // A file that may not be written (read-only, say) is not rewritten either.
  ArchiveLock own;
  ArchiveLock::Result locked;
  ArchiveLock* lock = LockFor(archive, ArchiveLock::Mode::kExclusive, own, &locked);
  if (!lock) {
    if (locked == ArchiveLock::Result::kCantOpen) ErrorMessage(CantOpenArchiveText(archive, own.error()));
    return 1;
  }
  std::set<std::string> marked;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    if (CurrentArchive[i].cMark) marked.insert(EntryName(CurrentArchive[i]));
  RewritePlan plan;
  plan.keep = [&](const std::string& name) {
    // A 1.1 name is the field up to its NUL, at most 12 characters.
    if (!marked.count(name)) return true;
    InfoMessage(Format("Deleting %s from the archive", ShownName(name.c_str()).c_str()), 0);
    return false;
  };
  const bool known = lock->DirectoryRead();
  if (ReportRewrite(RewriteArchive(*lock, archive, plan), archive) != 0) return 1;
  if (!known) {
    ReadArchiveInfo(archive.c_str());
    return 0;
  }
  // The directory read under this lock, less the deleted entries: each kept one moves down by the
  // bytes of the deleted ones before it in the file.
  std::vector<std::pair<int64_t, int64_t>> gone;  // each deleted entry's header position and length
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const FileRecord& r = CurrentArchive[static_cast<size_t>(i)];
    if (marked.count(EntryName(r))) gone.push_back({r.lHeader, r.lOffset + r.lNewSize - r.lHeader});
  }
  std::sort(gone.begin(), gone.end());
  for (size_t i = 1; i < gone.size(); ++i) gone[i].second += gone[i - 1].second;  // the bytes gone up to each
  auto kept = std::remove_if(CurrentArchive.begin(), CurrentArchive.begin() + iNumberOfArchiveFiles,
                             [&](const FileRecord& r) { return marked.count(EntryName(r)) != 0; });
  iNumberOfArchiveFiles = static_cast<int32_t>(kept - CurrentArchive.begin());
  for (auto r = CurrentArchive.begin(); r != kept; ++r) {
    auto after = std::lower_bound(gone.begin(), gone.end(), std::make_pair(r->lHeader, INT64_MIN));
    const int64_t before = after == gone.begin() ? 0 : std::prev(after)->second;
    r->lHeader -= before;
    r->lOffset -= before;
    r->cMark = 0;
  }
  lock->NoteDirectoryRead();
  return 0;
}

}  // namespace velk
