// Rewriting an archive as a whole: a delete leaves entries out, and an archive that takes its
// first entry that format 1.1 cannot hold is rewritten as format 2.
//
// The new archive is written beside the old one, in the same directory, so that renaming it over
// the old one is a single atomic step: until then the old archive is untouched, and if anything
// fails it stays as it was. While it is written it has no name (or a temporary one that a signal
// or the next run removes). It is locked before it takes the archive's name, and the command's
// lock moves to it.
#pragma once

#include <functional>
#include <string>

#include "archive/format.h"
#include "archive/lock.h"

namespace velk {

struct RewritePlan {
  bool toFormat2 = false;  // else the archive keeps its format
  // Whether the entry of this name stays; null keeps every one. Asked in the entries' file order.
  std::function<bool(const std::string& name)> keep;
};

enum class RewriteResult { kDone, kInvalid, kCantCreate, kWriteFailed, kCantReplace, kLinked };

// Rewrites the archive `archive` held under `lock` (exclusive) as `plan` says. Reports nothing:
// the caller names what failed. An archive with more than one name (hard links) is not rewritten
// (kLinked): the new file would take only one of the names, and the others would keep the old
// archive.
RewriteResult RewriteArchive(ArchiveLock& lock, const std::string& archive, const RewritePlan& plan);

// Rewrites the current archive (format 1.1) as format 2 under `lock` and reads its directory
// again; says once that the archive now uses format 2. 1 after a message when that failed.
int ConvertToFormat2(ArchiveLock& lock, const std::string& archive);

// The message of a result other than kDone.
std::string RewriteFailure(RewriteResult result, const std::string& archive);
// Says what went wrong (nothing for kDone); 0 for kDone, else 1.
int ReportRewrite(RewriteResult result, const std::string& archive);

}  // namespace velk
