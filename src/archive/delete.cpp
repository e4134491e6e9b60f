// Deleting entries: the archive is rewritten without the marked entries (archive/rewrite). The
// delete command (F5) is in commands/.
#include <set>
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
  plan.keep = [&](const EntryFields& h) {
    // A 1.1 name is the field up to its NUL, at most 12 characters.
    if (!marked.count(h.name)) return true;
    InfoMessage(Format("Deleting %s from the archive", ShownName(h.name.c_str()).c_str()), 0);
    return false;
  };
  if (ReportRewrite(RewriteArchive(*lock, archive, plan), archive) != 0) return 1;
  ReadArchiveInfo(archive.c_str());
  return 0;
}

}  // namespace velk
