// "-t ARCHIVE...": tests archives the way zip -T and gzip -t do. The walk and the verdicts are
// archive/verify's: every entry decoded in memory to exactly its old size, a picture with a header
// of its type, a name -x would write, and in format 2 every checksum. Here: one line an entry, then
// a summary that names the format; nothing is written anywhere but to the console and velk.log.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "archive/verify.h"
#include "kit/codec_table.h"
#include "lists/records.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/progress_line.h"
#include "shell/modes.h"
#include "shell/named_files.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

constexpr const char* kUsage = "usage: velk -t [-q] ARCHIVE...\n";

size_t Width(const std::string& shown) { return TextColumns(shown); }

// A name as a column of `width` (12 for format 1.1, where every byte of a name is one glyph).
std::string NameColumn(const std::string& name, ArchiveVersion format, size_t width) {
  std::string shown = format == ArchiveVersion::k11 ? platform::SafeText(name) : platform::OneLineText(name);
  size_t w = Width(shown);
  return w >= width ? shown : shown + std::string(width - w, ' ');
}

void WriteLine(const std::string& text) {
  platform::HideProgressLine();
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  platform::ShowProgressLine();
}

int TestArchive(const std::string& given) {
  ReportErrorsAsLines(given);
  // The archive named: that file, or the one file that spells it in another case.
  std::string path;
  if (std::string problem = NamedFileProblem(given, &path); !problem.empty()) {
    ErrorMessage(problem);
    return kExitFailed;
  }
  // The shared lock: other tests and extractions may read along, nothing may change the archive.
  ArchiveLock lock;
  switch (lock.Acquire(path, ArchiveLock::Mode::kShared)) {
    case ArchiveLock::Result::kLocked: break;
    case ArchiveLock::Result::kBusy: return kExitFailed;  // after the lock's message
    case ArchiveLock::Result::kCantOpen:
      CantOpen(path);
      return kExitFailed;
  }
  const int fd = lock.handle();
  struct stat st;
  WalkedDirectory directory;
  std::string problem;
  if (fstat(fd, &st) != 0 || !WalkDirectory(fd, st.st_size, &directory, &problem)) {
    if (directory.readError != 0)
      ErrorMessage(Format("Can't read %s: %s.", path.c_str(), std::strerror(directory.readError)));
    else if (problem.empty())
      InvalidArchiveFile(path.c_str());
    else
      ErrorMessage(path + " is an invalid Velk archive: " + problem);
    return kExitFailed;
  }
  const ArchiveVersion format = directory.format;
  size_t width = 12;
  if (format == ArchiveVersion::k2)
    for (const EntryFields& e : directory.entries) width = std::max(width, Width(platform::OneLineText(e.name)));

  int64_t bytes = 0;
  for (const EntryFields& e : directory.entries) bytes += e.oldSize;
  platform::ProgressLine line(directory.entries.size(), bytes);
  // Entries that -x would write over one another (their names equal, in a 1.1 archive but for the
  // case of letters): the first in the directory's name order comes out, each later one is refused.
  std::vector<size_t> order(directory.entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::strcmp(directory.entries[a].name.c_str(), directory.entries[b].name.c_str()) < 0;
  });
  std::vector<char> sameName(order.size(), 0);
  std::set<std::string> seen;
  for (size_t i : order) {
    const std::string& name = directory.entries[i].name;
    sameName[i] = !seen.insert(format == ArchiveVersion::k11 ? platform::AsciiLower(name) : name).second;
  }

  size_t bad = 0, untested = 0;
  VerifyInOrder(
      directory.entries.size(),
      [&](EntryVerifier& verifier, size_t i, std::string* details) {
        return sameName[i] ? std::string("it has the same name as an entry before it, so it cannot be extracted")
                           : verifier.Verify(fd, format, directory.entries[i], directory.offsets[i], details);
      },
      [&](size_t i) {
        const EntryFields& e = directory.entries[i];
        return static_cast<uint64_t>(e.storedSize) + 3 * static_cast<uint64_t>(e.oldSize);
      },
      [&](size_t i, const Verdict& v) {
        const EntryFields& e = directory.entries[i];
        line.Start(e.name);
        line.Done(e.oldSize);
        if (v.untested) {
          // Nothing is known of the entry: it is neither sound nor damaged.
          ++untested;
          WriteLine("  " + NameColumn(e.name, format, width) + "  not tested: not enough memory");
          ErrorMessage(NoMemoryText(ShownName(e.name.c_str())));
        } else if (v.problem.empty()) {
          WriteLine("  " + NameColumn(e.name, format, width) + "  ok  " + v.details);
        } else {
          ++bad;
          WriteLine("  " + NameColumn(e.name, format, width) + "  BAD: " + v.problem);
          ErrorMessage(ShownName(e.name.c_str()) + ": " + v.problem);
        }
      });

  const uint64_t total = directory.declared;
  if (!directory.broken.empty()) {
    // The entry the directory breaks at, and every one after it, cannot be tested.
    const uint64_t lost = total - directory.entries.size();
    const std::string number = Format("entry %d", static_cast<int>(directory.entries.size()) + 1);
    const std::string name = directory.brokenHasName ? NameColumn(directory.brokenEntry.name, format, width)
                                                     : NameColumn(number, ArchiveVersion::k11, width);
    WriteLine("  " + name + "  BAD: " + directory.broken);
    std::string what = directory.brokenHasName ? ShownName(directory.brokenEntry.name.c_str()) : number;
    ErrorMessage(what + ": " + directory.broken);
    bad += static_cast<size_t>(lost);
    if (lost > 1)
      WriteLine(Format("  %s %s after it cannot be reached", CountText(static_cast<int64_t>(lost - 1)).c_str(),
                       lost == 2 ? "entry" : "entries"));
  }
  const std::string shown = platform::TerminalText(path);
  const std::string kind = format == ArchiveVersion::k11 ? " (archive format 1.1, which keeps no checksums)"
                                                         : " (archive format 2, checksums checked)";
  const std::string count = CountText(static_cast<int64_t>(total));
  if (untested > 0)
    WriteLine(Format("%s: %s of %s %s not tested for want of memory", shown.c_str(),
                     CountText(static_cast<int64_t>(untested)).c_str(), count.c_str(),
                     total == 1 ? "entry was" : "entries were"));
  if (bad == 0 && untested == 0)
    WriteLine(Format("%s: %s %s tested, all sound", shown.c_str(), count.c_str(), total == 1 ? "entry" : "entries") + kind);
  else if (bad > 0)
    WriteLine(Format("%s: %s of %s %s damaged", shown.c_str(), CountText(static_cast<int64_t>(bad)).c_str(), count.c_str(),
                     total == 1 ? "entry is" : "entries are") + kind);
  return bad == 0 && untested == 0 ? kExitDone : kExitFailed;
}

}  // namespace

int RunTest(const Arguments& args) {
  SetRunMode(1);
  ModeOptions options = ReadModeOptions(args);
  if (!options.problem.empty()) return UsageError("-t", options.problem, kUsage);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (options.operands.empty()) return UsageError("-t", "the archive is missing", kUsage);
  int code = kExitDone;
  for (const std::string& archive : options.operands)
    if (TestArchive(archive) != kExitDone) code = kExitFailed;
  return code;
}

}  // namespace velk
