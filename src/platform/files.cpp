#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folder_names.h"
#include "platform/new_files.h"

namespace velk {
namespace platform {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool MatchFrom(const char* p, const char* n) {
  // Iterative wildcard match with single-star backtracking.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && Lower(*p) == Lower(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

std::string Join(const std::string& base, const std::string& name) {
  std::string p = base;
  if (!p.empty() && p.back() != '/') p += '/';
  return p + name;
}

// Looks for existing paths that spell `parts[i..]` below `base` in any case, the spelling as given
// tried first at every step, and stops after `limit` of them.
void FindSpellings(const std::string& base, const std::vector<std::string>& parts, size_t i,
                   std::vector<std::string>* found, size_t limit) {
  if (found->size() >= limit) return;
  if (i == parts.size()) {
    found->push_back(base);
    return;
  }
  const std::string& part = parts[i];
  if (part == "." || part == "..") {
    if (Exists(Join(base, part))) FindSpellings(Join(base, part), parts, i + 1, found, limit);
    return;
  }
  if (Exists(Join(base, part))) FindSpellings(Join(base, part), parts, i + 1, found, limit);
  std::vector<std::string> others = NamesLike(base, part);
  std::erase(others, part);
  std::sort(others.begin(), others.end());
  for (const std::string& name : others) FindSpellings(Join(base, name), parts, i + 1, found, limit);
}

// Up to `limit` existing paths that spell `path` (not empty) in any case.
std::vector<std::string> Spellings(const std::string& path, size_t limit) {
  std::vector<std::string> parts;
  for (size_t pos = path[0] == '/' ? 1 : 0; pos <= path.size();) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    if (next > pos) parts.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  std::vector<std::string> found;
  FindSpellings(path[0] == '/' ? "/" : "", parts, 0, &found, limit);
  return found;
}

// One match per component, the spelling as given where it exists.
std::string ResolveStepByStep(const std::string& path);

}  // namespace

// Each component is resolved on its own first. Where directories differ only in case, a
// component's given spelling may exist and still lead nowhere while another spelling leads to the
// file: then the one existing path that matches is taken. With several, or none, the path stays
// as resolved step by step (the way of a file to be made).
std::string ResolvePath(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  // A bare name, not there as spelled, has no other spelling than the one its folder's names give.
  if (path.find('/') == std::string::npos) {
    std::vector<std::string> matches = NamesLike("", path);
    return matches.size() == 1 ? matches[0] : path;
  }
  std::string step = ResolveStepByStep(path);
  if (Exists(step)) return step;
  std::vector<std::string> found = Spellings(path, 2);
  return found.size() == 1 ? found[0] : step;
}

NamedFile FindNamed(const std::string& path) {
  NamedFile named{path, {}};
  if (path.empty() || Exists(path)) return named;
  std::vector<std::string> found = Spellings(path, 16);
  std::sort(found.begin(), found.end());
  if (found.size() == 1) named.path = found[0];
  if (found.size() > 1) named.spellings = std::move(found);
  return named;
}

std::string ResolveNewPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  const std::string folder = ResolvePath(path.substr(0, slash));
  return (folder == "/" ? "" : folder) + path.substr(slash);
}

namespace {

std::string ResolveStepByStep(const std::string& path) {
  std::string result(path[0] == '/' ? 1 : 0, '/');
  size_t pos = result.size();
  bool resolvable = true;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty()) continue;
    auto join = [&result](const std::string& name) {
      std::string p = result;
      if (!p.empty() && p.back() != '/') p += '/';
      p += name;
      return p;
    };
    std::string joined = join(comp);
    if (resolvable && !Exists(joined) && comp != "." && comp != "..") {
      std::vector<std::string> matches = NamesLike(result, comp);
      if (matches.size() == 1)
        joined = join(matches[0]);
      else
        resolvable = false;  // nothing below a missing component can exist
    }
    result = joined;
    if (next == path.size()) break;
  }
  return result;
}

}  // namespace

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return MatchFrom(pattern.c_str(), name.c_str());
}

std::vector<DirEntry> FindFiles(const std::string& pattern, uint8_t attribute) {
  std::vector<DirEntry> found;
  size_t slash = pattern.rfind('/');
  std::string dir(1, slash == std::string::npos ? '.' : '/');
  if (slash != std::string::npos && slash > 0) dir = pattern.substr(0, slash);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  dir = ResolvePath(dir);
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  bool wantDirs = (attribute & kAttrDirectory) != 0;
  char real[PATH_MAX];
  bool isRoot = realpath(dir.c_str(), real) && std::strcmp(real, "/") == 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == ".") continue;
    if (name == "..") {
      if (wantDirs && !isRoot && WildcardMatch(mask, name)) found.push_back({name, kAttrDirectory, 0});
      continue;
    }
    if (name[0] == '.' && !(attribute & kAttrHidden)) continue;
    if (!WildcardMatch(mask, name)) continue;
    struct stat st;
    std::string full = dir;
    if (full.back() != '/') full += '/';
    full += name;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      found.push_back({name, 0, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtime)});
    } else if (S_ISDIR(st.st_mode) && wantDirs) {
      found.push_back({name, kAttrDirectory, 0, static_cast<int64_t>(st.st_mtime)});
    }
  }
  closedir(d);
  return found;
}

bool FolderReadable(const std::string& folder, std::string* why) {
  DIR* d = opendir(ResolvePath(folder).c_str());
  if (!d) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  closedir(d);
  return true;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p(buf);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

bool IsBuildTree(const std::string& dir) { return Exists(dir + "/CMakeCache.txt"); }

std::string HomeDir(bool create) {
  if (const char* home = std::getenv("VELK_HOME"); home && *home) return home;
  // A program run from the build tree it was made in keeps its archives beside itself; anywhere
  // else (an installed copy, whoever runs it, root included) they go to the user's data directory.
  std::string exe = ExecutableDir();
  if (IsBuildTree(exe) && access(exe.c_str(), W_OK) == 0) return exe;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;  // a relative value is to be ignored
  } else {
    const char* h = std::getenv("HOME");
    if (!h || !*h) {
      const passwd* user = getpwuid(getuid());
      h = user && user->pw_dir ? user->pw_dir : nullptr;
    }
    if (!h || !*h) return exe;
    base = std::string(h) + "/.local/share";
  }
  std::string dir = base + "/velk";
  // Create each missing level; an existing directory is fine.
  if (create)
    for (size_t i = 1; i <= dir.size(); ++i)
      if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  return dir;
}

int64_t FreeDiskSpace(const std::string& path) {
  struct statvfs s;
  if (statvfs(path.c_str(), &s) != 0) return -1;
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

// The limit's signal ignored, the write itself fails (EFBIG) where the limit is reached.
void TreatFileSizeLimitAsFullDisk() { signal(SIGXFSZ, SIG_IGN); }

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return "/";
  return buf;
}

bool ChangeDirectory(const std::string& path) { return chdir(ResolvePath(path).c_str()) == 0; }

}  // namespace platform

int OpenRead(const char* path) {
  return open(platform::ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenRW(const char* path) { return open(platform::ResolvePath(path).c_str(), O_RDWR | O_CLOEXEC); }

int CreateFile(const char* path) {
  std::string p = platform::ResolvePath(path);
  unlink(p.c_str());
  // Whatever appears under the name after it was deleted (a link planted in a shared directory,
  // say) is not opened: the create fails instead.
  int handle = platform::CreateExclusive(p.c_str(), 0644);
  platform::NoteNameChanged(p);
  return handle;
}

int32_t GetFsize(const char* path) {
  struct stat st;
  if (stat(platform::ResolvePath(path).c_str(), &st) != 0) return -1;
  if (st.st_size > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(st.st_size);
}

void CreateRandomName(char* buffer) {
  // Names from the system's random source, so that no other user can know the next one.
  for (;;) {
    platform::RandomCapitals(buffer, 8);
    buffer[8] = 0;
    struct stat st;
    if (lstat(platform::ResolvePath(buffer).c_str(), &st) != 0) return;
  }
}

long ReadBytes(int handle, void* buffer, size_t n) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < n) {
    ssize_t r = read(handle, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;  // even after some bytes: a failed read is no end of the file
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

bool WriteBytes(int handle, const void* buffer, size_t n) {
  size_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < n) {
    ssize_t w = write(handle, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

long SeekTo(int handle, long offset) { return lseek(handle, offset, SEEK_SET); }
long SeekBy(int handle, long delta) { return lseek(handle, delta, SEEK_CUR); }
long SeekEnd(int handle) { return lseek(handle, 0, SEEK_END); }
long Tell(int handle) { return lseek(handle, 0, SEEK_CUR); }
bool Truncate(int handle, long size) { return ftruncate(handle, size) == 0; }
bool SyncFile(int handle) { return fsync(handle) == 0; }

void StartWriteBack(int handle) { sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE); }
void CloseFile(int handle) {
  if (handle >= 0) close(handle);
}

bool DeleteFile(const char* path) {
  std::string p = platform::ResolvePath(path);
  bool gone = unlink(p.c_str()) == 0 || errno == ENOENT;
  platform::NoteNameChanged(p);
  return gone;
}

bool RenameFile(const char* from, const char* to) {
  std::string source = platform::ResolvePath(from), target = platform::ResolvePath(to);
  bool moved = rename(source.c_str(), target.c_str()) == 0;
  platform::NoteNameChanged(source);
  platform::NoteNameChanged(target);
  return moved;
}

bool FileExists(const char* path) {
  struct stat st;
  return stat(platform::ResolvePath(path).c_str(), &st) == 0;
}

}  // namespace velk
