// The command-line archive modes:
//   velk -a ARCHIVE FILE...    adds files (names or patterns), creating the archive when needed
//   velk -x ARCHIVE [NAME...]  extracts every entry, or the named ones, into the current directory
//   velk -d ARCHIVE NAME...    deletes entries
// They run the same operations as the main screen's commands; messages go to the console and to
// velk.log. The exit code is 0 when every file succeeded, 1 otherwise. Each run holds a lock on its
// archive from start to end: shared for -x, exclusive for -a and -d.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "ui/reporter.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/temp_registry.h"
#include "shell/modes.h"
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

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Makes `path` the current archive, locks it for the whole run and reads its directory; with
// `create`, a missing archive is made first.
bool OpenArchive(const std::string& path, bool create, ArchiveLock& lock, ArchiveLock::Mode mode) {
  if (path.empty() || path.size() >= sizeof szChosenArchiveFile) {
    ErrorMessage(Format("Can't open %s.", path.c_str()));
    return false;
  }
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  if (create && !FileExists(path.c_str()) && EnsureArchiveFile(path.c_str()) != 0) return false;
  switch (lock.Acquire(path, mode)) {
    case ArchiveLock::Result::kLocked: break;
    case ArchiveLock::Result::kBusy: return false;
    case ArchiveLock::Result::kCantOpen:
      // As the reader would say it: a missing archive, or one that cannot be opened so.
      if (!FileExists(path.c_str()) || mode == ArchiveLock::Mode::kShared) {
        InvalidArchiveFile(path.c_str());
      } else {
        ErrorMessage(Format("Can't open archive file %s.", path.c_str()));
      }
      return false;
  }
  return ReadArchiveInfo(path.c_str()) == 0;
}

// The entries whose names equal `name`, or match it when it is a pattern.
std::vector<int> EntriesNamed(const std::string& name) {
  std::vector<int> found;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    const char* entry = CurrentArchive[i].szName;
    if (HasWildcards(name) ? platform::WildcardMatch(name, entry) : name == entry) found.push_back(i);
  }
  return found;
}

bool InArchive(const std::string& name) {
  for (int i = 0; i < iNumberOfArchiveFiles; ++i)
    if (name == CurrentArchive[i].szName) return true;
  return false;
}

int Add(const Arguments& args) {
  ArchiveLock lock;
  if (!OpenArchive(args[1], true, lock, ArchiveLock::Mode::kExclusive)) return 1;
  bool allDone = true;
  for (size_t a = 2; a < args.size(); ++a) {
    // The files of one pattern go in by name, as the file list shows them.
    std::vector<std::string> sources;
    if (HasWildcards(BaseName(args[a]))) {
      std::string directory = DirectoryOf(args[a]);
      for (const auto& found : platform::FindFiles(args[a], 0)) sources.push_back(JoinPath(directory, found.name));
      std::sort(sources.begin(), sources.end(),
                [](const std::string& x, const std::string& y) { return Lower(BaseName(x)) < Lower(BaseName(y)); });
      if (sources.empty()) {
        ErrorMessage(Format("No file matches %s.", args[a].c_str()));
        allDone = false;
      }
    } else {
      sources.push_back(args[a]);
    }
    for (const auto& source : sources) {
      std::string entry = Lower(BaseName(source));
      if (InArchive(entry)) {
        ErrorMessage(Format("%s is already in the archive.", ShownName(entry.c_str()).c_str()));
        allDone = false;
        continue;
      }
      if (AppendFile(source.c_str(), entry.c_str(), 0) != 0) allDone = false;
    }
  }
  return allDone ? 0 : 1;
}

int Extract(const Arguments& args) {
  ArchiveLock lock;
  if (!OpenArchive(args[1], false, lock, ArchiveLock::Mode::kShared)) return 1;
  std::vector<int> chosen;
  bool allDone = true;
  if (args.size() == 2) {
    for (int i = 0; i < iNumberOfArchiveFiles; ++i) chosen.push_back(i);
  } else {
    for (size_t a = 2; a < args.size(); ++a) {
      std::vector<int> found = EntriesNamed(args[a]);
      if (found.empty()) {
        ErrorMessage(Format("%s is not in the archive.", ShownName(args[a].c_str()).c_str()));
        allDone = false;
      }
      for (int i : found)
        if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
    }
    std::sort(chosen.begin(), chosen.end());  // in the directory's name order
  }
  EntryBuffers buffers;  // one set for all the entries
  for (int i : chosen) {
    InfoMessage(Format("Extracting %s from %s...", ShownName(CurrentArchive[i].szName).c_str(), szChosenArchiveFile),
                0);
    if (ExtractFileFromArchive(i, &buffers) != 0) allDone = false;
  }
  return allDone ? 0 : 1;
}

int Delete(const Arguments& args) {
  if (args.size() < 3) {
    ErrorMessage("-d needs the names of the entries to delete: velk -d ARCHIVE NAME...");
    return 1;
  }
  ArchiveLock lock;
  if (!OpenArchive(args[1], false, lock, ArchiveLock::Mode::kExclusive)) return 1;
  bool allDone = true, any = false;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) CurrentArchive[i].cMark = 0;
  for (size_t a = 2; a < args.size(); ++a) {
    std::vector<int> found = EntriesNamed(args[a]);
    if (found.empty()) {
      ErrorMessage(Format("%s is not in the archive.", ShownName(args[a].c_str()).c_str()));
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

}  // namespace

int RunArchiveTool(const Arguments& args) {
  SetRunMode(1);
  platform::InstallTempCleanupOnSignals();
  const std::string& option = args[0];
  if (args.size() < 2) {
    ErrorMessage(Format("%s needs the path of an archive: velk %s ARCHIVE ...", option.c_str(), option.c_str()));
    return 1;
  }
  if (option == "-a") return Add(args);
  if (option == "-x") return Extract(args);
  return Delete(args);
}

}  // namespace velk
