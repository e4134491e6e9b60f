/*
 * Looks up what stands under a path and asks before replacing it; a lookup that fails counts as
 * nothing there.
 */
#include "ui/replace_question.h"

#include <sys/stat.h>

#include "platform/files.h"
#include "ui/messages.h"

namespace velk {

bool ExistsAsNamed(const std::string& path) {
  struct stat st;
  // lstat does not follow a link, so one whose target is gone counts too.
  return lstat(platform::ResolveNewPath(path).c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x, y;
  return stat(platform::ResolveNewPath(a).c_str(), &x) == 0 && stat(platform::ResolvePath(b).c_str(), &y) == 0 &&
         x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool MayReplace(const std::string& path) {
  if (!ExistsAsNamed(path)) return true;
  return AskYesNo(path + " exists. Replace it? Y/N");
}

}  // namespace velk
