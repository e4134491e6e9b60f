// The command-line archive modes:
//   velk -a ARCHIVE FILE...    adds files (names or patterns), creating the archive when needed
//   velk -x ARCHIVE [NAME...]  extracts every entry, or the named ones, into the current directory
//   velk -d ARCHIVE NAME...    deletes entries
// They run the same operations as the main screen's commands; messages go to the console, errors
// to velk.log and as one line to standard error. The exit code is 0 when every file succeeded, 1
// otherwise, 2 for a wrong command line. Each run holds a lock on its archive from start to end:
// shared for -x, exclusive for -a and -d.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/extraction_queue.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/read_ahead.h"
#include "archive/rewrite.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/progress_line.h"
#include "platform/temp_registry.h"
#include "shell/chunk_progress.h"
#include "shell/modes.h"
#include "shell/named_files.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes `path` the current archive, locks it for the whole run and reads its directory; with
// `create`, a missing archive is made first.
bool OpenArchive(const std::string& given, bool create, ArchiveLock& lock, ArchiveLock::Mode mode) {
  if (given.empty() || given.size() >= sizeof szChosenArchiveFile) {
    ErrorMessage(Format("Can't open %s.", given.c_str()));
    return false;
  }
  // The archive named: that file, or the one file that spells it in another case; a new archive
  // of -a is made under exactly the name given.
  platform::NamedFile named = platform::FindNamed(given);
  std::string found;
  std::string problem = NamedFileProblem(given, &found);
  const bool missing = named.spellings.empty() && problem == "Can't open " + given + ".";
  if (!problem.empty() && !(create && missing)) {
    ErrorMessage(problem);
    return false;
  }
  const std::string path = missing ? given : found;
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  if (create && missing && EnsureArchiveFile(path.c_str()) != 0) return false;
  switch (lock.Acquire(path, mode)) {
    case ArchiveLock::Result::kLocked: break;
    case ArchiveLock::Result::kBusy: return false;
    case ArchiveLock::Result::kCantOpen:
      // A missing archive is named as missing (not as an invalid one); one that is there but cannot
      // be read (or, for a change, written) says why.
      if (lock.error() == ENOENT)
        CantOpen(path);
      else
        ErrorMessage(CantOpenArchiveText(path, lock.error()));
      return false;
  }
  return ReadArchiveInfo(path.c_str()) == 0;
}

// The entries a name means: those of exactly that name, or, when none has it, the one entry whose
// name differs from it only in case; a pattern matches in any case. When several differ only in
// case, none is taken and the error says so, naming them.
std::vector<int> EntriesNamed(const std::string& name) {
  std::vector<int> found, others;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const std::string entry = EntryName(CurrentArchive[i]);
    if (HasWildcards(name) ? platform::WildcardMatch(name, entry) : name == entry) found.push_back(i);
    else if (!HasWildcards(name) && platform::AsciiLower(name) == platform::AsciiLower(entry)) others.push_back(i);
  }
  if (!found.empty() || others.size() == 1) return found.empty() ? others : found;
  if (others.size() > 1) {
    std::string list;
    for (size_t k = 0; k < others.size(); ++k) {
      if (k > 0) list += k + 1 == others.size() ? " and " : ", ";
      list += ShownName(EntryName(CurrentArchive[others[k]]).c_str());
    }
    ErrorMessage(Format("%s is not in the archive; %s differ from it only in case.", ShownName(name.c_str()).c_str(),
                        list.c_str()));
  }
  return {};
}

bool InArchive(const std::string& name) {
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    if (name == EntryName(CurrentArchive[i])) return true;
  return false;
}

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(platform::ResolvePath(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The --format of -a: "1.1" keeps a format-1.1 archive so, "2" makes it format 2 at once.
enum class FormatChoice { kAsNeeded, kKeep11, kMake2 };

int Add(const std::string& archive, const Arguments& files, FormatChoice format) {
  ArchiveLock lock;
  if (!OpenArchive(archive, true, lock, ArchiveLock::Mode::kExclusive)) return 1;
  if (format == FormatChoice::kMake2 && iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k11) &&
      ConvertToFormat2(lock, archive) != 0)
    return 1;
  if (format == FormatChoice::kKeep11 && iArchiveFormat != static_cast<int16_t>(ArchiveVersion::k11)) {
    ErrorMessage(Format("%s uses archive format 2, which is never written back as format 1.1.", archive.c_str()));
    return 1;
  }
  struct Keep11 {
    explicit Keep11(bool on) { SetKeepFormat11(on); }
    ~Keep11() { SetKeepFormat11(false); }
  } keep11(format == FormatChoice::kKeep11);
  bool allDone = true;
  // Each argument's files, found before any is added so that the progress line knows the whole
  // work; a pattern that finds nothing is reported in its place.
  std::vector<std::vector<std::string>> sources(files.size());
  std::vector<std::string> problems(files.size());
  size_t count = 0;
  int64_t bytes = 0;
  for (size_t a = 0; a < files.size(); ++a) {
    // The files of one pattern go in by name, as the file list shows them.
    if (HasWildcards(BaseName(files[a]))) {
      std::string directory = DirectoryOf(files[a]);
      for (const auto& found : platform::FindFiles(files[a], 0)) sources[a].push_back(JoinPath(directory, found.name));
      std::sort(sources[a].begin(), sources[a].end(),
                [](const std::string& x, const std::string& y) { return platform::AsciiLower(BaseName(x)) < platform::AsciiLower(BaseName(y)); });
    } else {
      // A name is its file: another case of it only when one file alone spells it so.
      // A missing file is said by the add itself, in its words.
      platform::NamedFile named = platform::FindNamed(files[a]);
      struct stat st;
      if (named.spellings.empty() && !(stat(named.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        sources[a].push_back(named.path);
      } else {
        std::string path;
        problems[a] = NamedFileProblem(files[a], &path);
      }
    }
    count += sources[a].size();
    for (const auto& source : sources[a]) bytes += SizeOf(source);
  }
  platform::ProgressLine progress(count, bytes);
  ChunkProgress chunks(progress.enabled());
  // The files are read in this order ahead of their adds.
  std::vector<FilesReadAhead::File> reading;
  for (const auto& of : sources)
    for (const auto& source : of) reading.push_back({source, BaseName(source)});
  FilesReadAhead ahead(std::move(reading));
  bool full = false;
  for (size_t a = 0; a < files.size(); ++a) {
    if (!problems[a].empty()) {
      ErrorMessage(problems[a]);
      allDone = false;
    } else if (sources[a].empty()) {
      ErrorMessage(Format("No file matches %s.", files[a].c_str()));
      allDone = false;
    }
    for (const auto& source : sources[a]) {
      // The name exactly as it is.
      std::string entry = BaseName(source);
      progress.Start(entry, progress.enabled() ? SizeOf(source) : 0);
      if (InArchive(entry)) {
        ErrorMessage(Format("%s is already in the archive.", ShownName(entry.c_str()).c_str()));
        allDone = false;
      } else if (full) {
        // Said once that the archive is full; after that each file that stays out is named.
        ErrorMessage(Format("%s was not added: the archive is full.", ShownName(entry.c_str()).c_str()));
        allDone = false;
      } else if (AppendFile(source.c_str(), entry.c_str(), 0, CountSync::kWithNext) != 0) {
        allDone = false;
        full = format == FormatChoice::kKeep11 && iNumberOfArchiveFiles >= kMaxArchiveEntries;
        if (full) ErrorMessage(Format("%s was not added.", ShownName(entry.c_str()).c_str()));
      }
      progress.Done(progress.enabled() ? SizeOf(source) : 0);
    }
  }
  // The last count raised goes to the disk before the run reports its end.
  if (SyncArchiveCount() != 0) allDone = false;
  return allDone ? 0 : 1;
}

int Extract(const std::string& archive, const Arguments& names, bool keepExisting) {
  platform::DirectorySyncBatch syncs;  // the current directory is synced once, after the last file
  ArchiveLock lock;
  if (!OpenArchive(archive, false, lock, ArchiveLock::Mode::kShared)) return 1;
  std::vector<int> chosen;
  bool allDone = true;
  if (names.empty()) {
    for (int i = 0; i < iNumberOfArchiveFiles; ++i) chosen.push_back(i);
  } else {
    for (const std::string& name : names) {
      const unsigned said = ErrorsShown();
      std::vector<int> found = EntriesNamed(name);
      if (found.empty()) {
        if (ErrorsShown() == said) ErrorMessage(Format("%s is not in the archive.", ShownName(name.c_str()).c_str()));
        allDone = false;
      }
      for (int i : found)
        if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
    }
    std::sort(chosen.begin(), chosen.end());  // in the directory's name order
  }
  int64_t bytes = 0;
  for (int i : chosen) bytes += CurrentArchive[i].lOldSize;
  platform::ProgressLine progress(chosen.size(), bytes);
  // Each file is written, synced and named beside the unpacking of the entries after it.
  ExtractionQueue queue(ExtractionQueue::DefaultWriters());
  // Two entries of one name (or, in a 1.1 archive, of names equal but for the case of letters,
  // which a lookup then takes for one) would come out as one file: the first in the directory's
  // order does, each later one is refused (and -t calls it unsound).
  const bool anyCase = iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k11);
  std::set<std::string> taken;
  for (int i : chosen) {
    const FileRecord& entry = CurrentArchive[i];
    const std::string name = EntryName(entry);
    if (!taken.insert(anyCase ? platform::AsciiLower(name) : name).second) {
      queue.Refuse(Format("%s has the same name as an entry before it; it was not extracted.",
                          ShownName(name.c_str()).c_str()));
      continue;
    }
    // With -n a file there under the name the entry would take is kept (a 1.1 name is that file
    // in any case, as the extraction finds it).
    if (keepExisting) {
      struct stat st;
      const std::string onDisk = anyCase ? platform::ResolvePath(name) : platform::ResolveNewPath(name);
      if (lstat(onDisk.c_str(), &st) == 0) {
        queue.Note(Format("%s exists; it was kept.", ShownName(onDisk.c_str()).c_str()));
        continue;
      }
    }
    progress.Start(name, entry.lOldSize);
    queue.Extract(i, Format("Extracting %s from %s...", ShownName(name.c_str()).c_str(), szChosenArchiveFile));
    progress.Done(entry.lOldSize);
  }
  if (!queue.Finish()) allDone = false;
  return allDone ? 0 : 1;
}

int Delete(const std::string& archive, const Arguments& names) {
  ArchiveLock lock;
  if (!OpenArchive(archive, false, lock, ArchiveLock::Mode::kExclusive)) return 1;
  bool allDone = true, any = false;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) CurrentArchive[i].cMark = 0;
  for (const std::string& name : names) {
    const unsigned said = ErrorsShown();
    std::vector<int> found = EntriesNamed(name);
    if (found.empty()) {
      if (ErrorsShown() == said) ErrorMessage(Format("%s is not in the archive.", ShownName(name.c_str()).c_str()));
      allDone = false;
    }
    for (int i : found) {
      CurrentArchive[i].cMark = 1;
      any = true;
    }
  }
  if (any && DeleteMarkedEntries() != 0) allDone = false;
  return allDone ? 0 : 1;
}

// The archive modes: the word that chooses each, its usage, its own options and its run.
struct ArchiveMode {
  const char* word;
  const char* usage;
  const char* flags;         // one-letter options of its own ("n": keep existing files)
  bool takesFormat;          // --format=1.1|2
  const char* namesMissing;  // when not null, names are needed after the archive, and this says so
  int (*run)(const std::string& archive, const Arguments& names, const ModeOptions& options, FormatChoice format);
};

constexpr ArchiveMode kArchiveModes[] = {
    {"-a", "usage: velk -a [-q] [--format=1.1|2] ARCHIVE FILE...\n", "", true, nullptr,
     [](const std::string& archive, const Arguments& names, const ModeOptions&, FormatChoice format) {
       return Add(archive, names, format);
     }},
    {"-x", "usage: velk -x [-q] [-n] ARCHIVE [NAME...]\n", "n", false, nullptr,
     [](const std::string& archive, const Arguments& names, const ModeOptions& options, FormatChoice) {
       return Extract(archive, names, options.flags.find('n') != std::string::npos);
     }},
    {"-d", "usage: velk -d [-q] ARCHIVE NAME...\n", "", false, "the names of the entries to delete are missing",
     [](const std::string& archive, const Arguments& names, const ModeOptions&, FormatChoice) {
       return Delete(archive, names);
     }},
};

}  // namespace

int RunArchiveTool(const Arguments& args) {
  SetRunMode(1);
  platform::InstallTempCleanupOnSignals();
  const std::string& word = args[0];
  const ArchiveMode* mode = &kArchiveModes[0];
  for (const ArchiveMode& m : kArchiveModes)
    if (word == m.word) mode = &m;
  constexpr int kFormat = 1000;
  std::vector<option> extra;
  if (mode->takesFormat) extra.push_back({"format", required_argument, nullptr, kFormat});
  ModeOptions options = ReadModeOptions(args, extra, mode->flags);
  if (!options.problem.empty()) return UsageError(word, options.problem, mode->usage);
  FormatChoice format = FormatChoice::kAsNeeded;
  for (const auto& [id, value] : options.values) {
    if (id != kFormat) continue;
    if (value == "1.1") {
      format = FormatChoice::kKeep11;
    } else if (value == "2") {
      format = FormatChoice::kMake2;
    } else {
      return UsageError(word, "the archive format is 1.1 or 2, not " + value, mode->usage);
    }
  }
  if (options.help) {
    std::fputs(mode->usage, stdout);
    return kExitDone;
  }
  if (options.operands.empty()) return UsageError(word, "the archive is missing", mode->usage);
  const std::string archive = options.operands[0];
  const Arguments rest(options.operands.begin() + 1, options.operands.end());
  if (mode->namesMissing && rest.empty()) return UsageError(word, mode->namesMissing, mode->usage);
  ReportErrorsAsLines(archive);
  return mode->run(archive, rest, options, format);
}

}  // namespace velk
