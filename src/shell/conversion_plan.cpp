/*
 * Decides, one source and target at a time, whether a conversion may write its target. Check tests
 * the target against those already granted, then the noted sources, then with keepExisting_ the
 * disk, and records it only when nothing objects. It notes just its own source, so the others must
 * go through NoteSource first, or a target could overwrite a later one.
 */
#include "shell/conversion_plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/format.h"

namespace velk {

// Only the folder goes through realpath, so a target that does not exist yet still gets a key; a
// folder that cannot be resolved keeps its spelling.
std::string ConversionPlan::Key(const std::string& given) {
  const std::string path = platform::ResolveNewPath(given);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    char real[PATH_MAX];
    it = folders_.emplace(folder, realpath(folder.c_str(), real) ? std::string(real) : folder).first;
  }
  return it->second + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

void ConversionPlan::NoteSource(const std::string& path) {
  read_.insert(Key(path));
  struct stat st;
  if (stat(path.c_str(), &st) == 0) readIds_.emplace(Identity{st.st_dev, st.st_ino}, path);
}

ConversionPlan::Verdict ConversionPlan::Check(const std::string& source, const std::string& target) {
  NoteSource(source);
  const std::string sourceKey = Key(source), targetKey = Key(target);
  if (auto it = written_.find(targetKey); it != written_.end()) {
    // The same file named twice ("*.jpg" "*.JPG") is converted once.
    if (writtenFrom_[targetKey] == sourceKey) return {"", false, true};
    return {Format("%s and %s both give %s; %s was not converted.", it->second.c_str(), source.c_str(),
                   target.c_str(), source.c_str())};
  }
  struct stat st;
  const std::string onDisk = platform::ResolveNewPath(target);
  const bool exists = lstat(onDisk.c_str(), &st) == 0;
  std::string readOne;
  if (read_.count(targetKey)) readOne = target;
  // The lstat above counts even a dangling link as existing; stat follows links, so a target that
  // links to a source is matched by its inode.
  if (readOne.empty() && exists && stat(onDisk.c_str(), &st) == 0)
    if (auto it = readIds_.find(Identity{st.st_dev, st.st_ino}); it != readIds_.end()) readOne = it->second;
  if (!readOne.empty()) {
    if (Key(readOne) == sourceKey || readOne == source)
      return {Format("%s was not converted: %s is that file itself.", source.c_str(), target.c_str())};
    return {Format("%s was not converted: %s is a picture this run reads.", source.c_str(), target.c_str())};
  }
  if (keepExisting_ && exists) return {Format("%s exists; %s was not converted.", target.c_str(), source.c_str()), true};
  written_[targetKey] = source;
  writtenFrom_[targetKey] = sourceKey;
  return {};
}

}  // namespace velk
