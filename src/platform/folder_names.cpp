/*
 * Caches the names in each folder, keyed by their lower-case form, so that looking up a name in
 * any case need not read the directory every time. NamesLike goes through Current, which rereads a
 * folder when its identity or modification time differs from the recorded one. Note applies a
 * single name change to a cached folder and records its new state, sparing that reread. One mutex,
 * gLock, guards the whole cache.
 */
#include "platform/folder_names.h"

#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

namespace velk {
namespace platform {
namespace {

struct Folder {
  // The key is only a spelling: "." means another folder after chdir. Device and inode reveal
  // that.
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::unordered_map<std::string, std::vector<std::string>> names;  // by the name in small letters
};

bool SameState(const Folder& f, const struct stat& st) {
  return f.device == st.st_dev && f.inode == st.st_ino && f.modified.tv_sec == st.st_mtim.tv_sec &&
         f.modified.tv_nsec == st.st_mtim.tv_nsec;
}

void Record(Folder& f, const struct stat& st) {
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.modified = st.st_mtim;
}

std::mutex gLock;
std::unordered_map<std::string, Folder> gFolders;

std::string Key(const std::string& dir) { return dir.empty() ? "." : dir; }

// The folder's names, read again when it changed; null when it cannot be read.
Folder* Current(const std::string& dir) {
  const std::string key = Key(dir);
  struct stat st;
  if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    gFolders.erase(key);
    return nullptr;
  }
  auto it = gFolders.find(key);
  if (it != gFolders.end() && SameState(it->second, st)) return &it->second;
  DIR* d = opendir(key.c_str());
  if (!d) {
    if (it != gFolders.end()) gFolders.erase(it);
    return nullptr;
  }
  Folder& f = gFolders[key];
  f.names.clear();
  // Records the state taken before the reading, so a change made meanwhile can show as a newer
  // time and cause another read.
  Record(f, st);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // "Readme" and "README" both land under "readme", so a lookup returns the two of them.
    f.names[AsciiLower(name)].push_back(std::move(name));
  }
  closedir(d);
  return &f;
}

}  // namespace

// Returns a copy, made while the lock is held, as the cached list may change afterwards.
std::vector<std::string> NamesLike(const std::string& dir, const std::string& name) {
  std::lock_guard<std::mutex> hold(gLock);
  Folder* f = Current(dir);
  if (!f) return {};
  auto it = f->names.find(AsciiLower(name));
  return it == f->names.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// With gLock held.
void Note(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto it = gFolders.find(Key(dir));
  // A folder not cached needs no update; its first lookup reads it whole.
  if (it == gFolders.end() || name.empty()) return;
  Folder& f = it->second;
  struct stat st, folder;
  if (stat(Key(dir).c_str(), &folder) != 0) {
    gFolders.erase(it);
    return;
  }
  std::vector<std::string>& same = f.names[AsciiLower(name)];
  // Removing the name and adding it back only if it exists handles creation and deletion alike,
  // without duplicates.
  std::erase(same, name);
  if (lstat(path.c_str(), &st) == 0) same.push_back(name);
  if (same.empty()) f.names.erase(AsciiLower(name));
  Record(f, folder);
}

}  // namespace

void NoteNameChanged(const std::string& path) {
  std::lock_guard<std::mutex> hold(gLock);
  Note(path);
}

// Holds gLock for the object's whole life, so the same thread must use Noted meanwhile; NamesLike
// or NoteNameChanged would lock the mutex again.
FolderChange::FolderChange() { gLock.lock(); }
FolderChange::~FolderChange() { gLock.unlock(); }
void FolderChange::Noted(const std::string& path) { Note(path); }

}  // namespace platform
}  // namespace velk
