// The files the command line names: a name is that file (in another case of its letters only when
// it alone spells the name so), a pattern every file it matches in any case, each under its own
// name. What cannot be used is said in one line naming the file and the problem.
#pragma once

#include <string>
#include <vector>

namespace velk {

// Whether the last part of a path holds a DOS wildcard ('*' or '?').
bool IsPattern(const std::string& name);

// The problem of `name` as a file to read, "" when there is none (then `path` is the file):
// "Can't open NAME." when no file has the name, "NAME is a folder.", or, when several files spell
// it in other cases and none as given, "Can't open NAME: ... differ from it only in case." naming
// them.
std::string NamedFileProblem(const std::string& name, std::string* path);

// The files of one argument: the file a name means, or those a pattern matches in their natural
// order (a pattern's folder kept before each). `problem` as above, or "no file matches PATTERN".
struct ArgumentFiles {
  std::vector<std::string> files;
  std::string problem;
};
ArgumentFiles FilesOf(const std::string& argument);

}  // namespace velk
