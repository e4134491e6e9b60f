/*
 * Turns one command-line argument into paths to open or one line of problem text. A plain name has
 * its spelling resolved and is then checked with stat; a pattern is expanded, sorted and given its
 * folder back. FilesOf fills either `files` or `problem`, not both.
 */
#include "shell/named_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/natural_order.h"

namespace velk {

bool IsPattern(const std::string& name) {
  const size_t slash = name.rfind('/');
  return name.find_first_of("*?", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

std::string NamedFileProblem(const std::string& name, std::string* path) {
  // `path` is set even when a problem is returned, so callers must test the problem first.
  platform::NamedFile named = platform::FindNamed(name);
  *path = named.path;
  if (!named.spellings.empty()) {
    std::string list;
    for (size_t i = 0; i < named.spellings.size(); ++i) {
      if (i > 0) list += i + 1 == named.spellings.size() ? " and " : ", ";
      list += named.spellings[i];
    }
    return "Can't open " + name + ": " + list + " differ from it only in case.";
  }
  struct stat st;
  if (name.empty() || stat(named.path.c_str(), &st) != 0) return "Can't open " + name + ".";
  if (S_ISDIR(st.st_mode)) return name + " is a folder.";
  return "";
}

ArgumentFiles FilesOf(const std::string& argument) {
  ArgumentFiles result;
  if (!IsPattern(argument)) {
    std::string path;
    result.problem = NamedFileProblem(argument, &path);
    if (result.problem.empty()) result.files.push_back(path);
    return result;
  }
  std::vector<platform::DirEntry> entries = platform::FindFiles(argument, 0);
  std::sort(entries.begin(), entries.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) { return platform::NaturalLess(a.name, b.name); });
  std::string prefix;
  const size_t slash = argument.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = slash == 0 ? "/" : platform::ResolvePath(argument.substr(0, slash));
    // The root already ends in a slash; adding another would give "//name".
    prefix = dir == "/" ? "/" : dir + "/";
  }
  for (const platform::DirEntry& e : entries) result.files.push_back(prefix + e.name);
  if (result.files.empty()) result.problem = "no file matches " + argument;
  return result;
}

}  // namespace velk
