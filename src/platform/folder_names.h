// The names of the folders that paths are resolved in, read once and kept: a batch that makes a
// thousand new files in one folder reads it once, not twice a file. A folder is read again when
// its modification time shows a change that did not come through NoteNameChanged.
#pragma once

#include <string>
#include <vector>

namespace velk {
namespace platform {

// The names in `dir` ("" for the current directory) that equal `name` ignoring ASCII case, in the
// order of the folder; empty when there are none or the folder cannot be read.
std::vector<std::string> NamesLike(const std::string& dir, const std::string& name);

// Tells the cache that `path` was created, removed or renamed by this program, so that its folder
// need not be read again for it.
void NoteNameChanged(const std::string& path);

// While one lives, no folder's names are looked up: the names that a thread makes, removes or
// renames meanwhile and notes with Noted are never seen half done by a lookup on another thread,
// which would take the folder's new time for somebody else's change and read it all again.
// Nothing that resolves a path may run inside.
class FolderChange {
 public:
  FolderChange();
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  void Noted(const std::string& path);
};

}  // namespace platform
}  // namespace velk
