/*
 * Writes new files so that their target name appears only with finished contents. Begin opens a
 * file with no name, or failing that one under a temporary name; Commit syncs it and then has
 * Place link or rename it onto the target, unless the thread has a CommitTaker, which is then
 * given the whole NewFile instead. Temporary names carry the process id, by which SweepStaleTemps
 * recognises the leftovers of processes that have ended. Name making, the record of swept
 * directories and the directory syncs put off by an open DirectorySyncBatch are shared by all
 * threads, under two mutexes.
 */
#include "platform/new_files.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/files.h"
#include "platform/folder_names.h"
#include "platform/temp_registry.h"

namespace velk::platform {
namespace {

// PidOfTempName parses what TempFileNameFor builds from this prefix, the pid and kLetters
// capitals. Change one without the other and leftovers are no longer recognised.
constexpr char kPrefix[] = "velk-tmp-";
constexpr int kLetters = 8;

// Where temporary names come from, and which directories were already swept in this run. Files
// are made on several threads at once; `lock` guards the rest.
struct TempNames {
  std::mutex lock;
  bool seeded = false;
  uint64_t state = 0;
  // Also set by SetTempNameSeed and ClearTempNameSeed, so that a first use after them does not let
  // the environment override their choice.
  bool environmentRead = false;
  // Real paths, or the path as given where realpath failed.
  std::set<std::string> swept;

  // The caller holds `lock`. An empty variable counts as unset; text without a leading number
  // seeds with 0.
  void ReadEnvironment() {
    if (environmentRead) return;
    environmentRead = true;
    if (const char* seed = std::getenv("VELK_TEMP_SEED"); seed && *seed) {
      seeded = true;
      state = std::strtoull(seed, nullptr, 10);
    }
  }
  // splitmix64: a fixed sequence for a test's seed.
  uint64_t NextSeeded() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

TempNames& Names() {
  static TempNames names;
  return names;
}

// "a/b.tga" gives "a", "/b.tga" gives "/" and "b.tga" gives ".". The result is never empty, which
// InDirectory relies on when it calls back().
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string InDirectory(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The process id of a name in TempFileName's form, or -1.
long PidOfTempName(const char* name) {
  // "velk-tmp-123-ABCDEFGH.tga" gives 123; seven letters, or a ninth character other than '.',
  // give -1.
  const size_t prefix = sizeof kPrefix - 1;
  if (std::strncmp(name, kPrefix, prefix) != 0) return -1;
  const char* p = name + prefix;
  long pid = 0;
  int digits = 0;
  // Ten digits at most, so that the number cannot overflow a 64-bit long; an eleventh digit then
  // fails the test for '-'.
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) pid = pid * 10 + (*p - '0');
  if (digits == 0 || *p++ != '-') return -1;
  // A name that ends early stops here, since its NUL is no capital, so nothing past the end is
  // read.
  for (int i = 0; i < kLetters; ++i, ++p)
    if (*p < 'A' || *p > 'Z') return -1;
  if (*p != 0 && *p != '.') return -1;
  return pid;
}

// Unnamed files need the kernel's O_TMPFILE and a way to link one: /proc/self/fd.
bool CanLinkUnnamed() {
  // Decided once per process. VELK_TEMP_NAMED forces named files by being set at all, even to
  // nothing.
  static const bool can = access("/proc/self/fd", X_OK) == 0 && std::getenv("VELK_TEMP_NAMED") == nullptr;
  return can;
}

}  // namespace

void RandomCapitals(char* out, size_t count) {
  TempNames& names = Names();
  std::lock_guard<std::mutex> hold(names.lock);
  names.ReadEnvironment();
  size_t made = 0;
  while (made < count) {
    if (names.seeded) {
      out[made++] = static_cast<char>('A' + names.NextSeeded() % 26);
      continue;
    }
    unsigned char bytes[32];
    ssize_t got = getrandom(bytes, sizeof bytes, 0);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      // No random source at all: the names then only need to be free, which the exclusive
      // creation checks.
      out[made] = static_cast<char>('A' + (static_cast<unsigned>(getpid()) + made * 7) % 26);
      ++made;
      continue;
    }
    // Byte 233 gives 'Z' (233 - 8 x 26 = 25); 234 to 255 would favour 'A' to 'V' and are dropped,
    // so another round of getrandom may be needed.
    for (ssize_t i = 0; i < got && made < count; ++i)
      if (bytes[i] < 234) out[made++] = static_cast<char>('A' + bytes[i] % 26);  // 234 = 9 x 26: no bias
  }
}

void SetTempNameSeed(uint64_t seed) {
  std::lock_guard<std::mutex> hold(Names().lock);
  Names().environmentRead = true;
  Names().seeded = true;
  Names().state = seed;
}

void ClearTempNameSeed() {
  std::lock_guard<std::mutex> hold(Names().lock);
  Names().environmentRead = true;
  Names().seeded = false;
}

std::string TempFileNameFor(long pid, const std::string& letters, const std::string& extension) {
  return kPrefix + std::to_string(pid) + "-" + letters + extension;
}

std::string TempFileName(const std::string& extension) {
  char letters[kLetters];
  RandomCapitals(letters, kLetters);
  return TempFileNameFor(getpid(), std::string(letters, kLetters), extension);
}

int CreateExclusive(const char* path, mode_t mode) {
  int fd;
  do {
    // O_EXCL refuses a name that exists in any form, a dangling symbolic link included. Begin
    // tells such a collision (EEXIST) from a real failure by the errno left here.
    fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// Before Linux 5.8 syncfs returned success whatever the write-back met, so it proved nothing.
bool SyncfsReportsErrors() {
  // "5.10.0" passes and "5.4.0" does not; a release that cannot be read counts as too old.
  static const bool reports = [] {
    struct utsname u;
    int major = 0, minor = 0;
    return uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  return reports;
}

}  // namespace

bool SyncFileSystemOf(int fd) {
  if (!SyncfsReportsErrors()) return false;
  int r;
  do {
    r = syncfs(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// A new or changed name is stored in the directory, so syncing the file alone does not secure it.
bool SyncDirectory(const std::string& directory) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

namespace {

struct PendingSyncs {
  std::mutex lock;
  // Open batches on all threads together, nested ones included.
  int batches = 0;
  // A set, so that a directory that received many files in a batch is synced once.
  std::set<std::string> directories;
};

PendingSyncs& Pending() {
  static PendingSyncs pending;
  return pending;
}

// Syncs `directory` now, or at the end of the batch that is open.
void SyncDirectoryOrDefer(const std::string& directory) {
  {
    std::lock_guard<std::mutex> hold(Pending().lock);
    if (Pending().batches > 0) {
      Pending().directories.insert(directory);
      return;
    }
  }
  SyncDirectory(directory);
}

}  // namespace

DirectorySyncBatch::DirectorySyncBatch() {
  std::lock_guard<std::mutex> hold(Pending().lock);
  ++Pending().batches;
}

DirectorySyncBatch::~DirectorySyncBatch() {
  std::set<std::string> due;
  {
    std::lock_guard<std::mutex> hold(Pending().lock);
    // Only the last open batch to end does the syncs; an inner one leaves its directories to those
    // still open.
    if (--Pending().batches > 0) return;
    // Taken out under the lock and synced without it, so that slow disk work holds up no other
    // thread.
    due.swap(Pending().directories);
  }
  for (const std::string& directory : due) SyncDirectory(directory);
}

int SweepStaleTemps(const std::string& directory) {
  const std::string dir = directory.empty() ? "." : directory;
  char real[4096];
  std::string key = realpath(dir.c_str(), real) ? std::string(real) : dir;
  {
    std::lock_guard<std::mutex> hold(Names().lock);
    // Entered before the directory is read, so that two threads never sweep it both. A directory
    // that then cannot be opened is not tried again in this run.
    if (!Names().swept.insert(key).second) return 0;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  const long self = getpid();
  while (dirent* e = readdir(d)) {
    long pid = PidOfTempName(e->d_name);
    // An id of 0 must not reach kill, where it means the caller's whole process group.
    if (pid <= 0 || pid == self) continue;
    // A process of that id that still runs (ours, or anybody's) may own the file.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    // The entry itself is examined, not what it links to, so a symbolic link fails the
    // regular-file test below.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

bool NewFile::Begin(const std::string& target, const std::string& extension, bool sweep) {
  // Lets one object be used again: an uncommitted file is dropped, while a placed one keeps its
  // name and only its descriptor is closed.
  Discard();
  committed_ = false;
  target_ = target;
  extension_ = extension;
  directory_ = DirectoryPart(target);
  if (sweep) SweepStaleTemps(directory_);
  if (CanLinkUnnamed()) {
    // temp_ stays empty on this way, which is how Place knows the file has no name. The kernel
    // frees such a file when it is closed, so a crash leaves nothing to sweep.
    fd_ = open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // These errors mean that the kernel or file system has no unnamed files, so a named one is
    // tried; others, such as a missing directory, would fail there too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = InDirectory(directory_, TempFileName(extension_));
    TempNamingHeld held;  // no signal falls between making a name and recording it
    fd_ = CreateExclusive(path.c_str());
    if (fd_ >= 0) {
      temp_ = path;
      slot_ = RegisterTemp(temp_.c_str());
      NoteNameChanged(temp_);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool NewFile::LinkUnder(const std::string& name) {
  // Linking straight from the descriptor can need a privilege, so a refusal leads to the /proc
  // path below. An existing name ends the attempt at once, with EEXIST kept for Place.
  if (linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {
thread_local CommitTaker* threadTaker = nullptr;
}  // namespace

// Returns the taker that was set before, so that the caller can put it back.
CommitTaker* SetThreadCommitTaker(CommitTaker* taker) {
  CommitTaker* previous = threadTaker;
  threadTaker = taker;
  return previous;
}

void NewFile::MoveInto(NewFile* to) {
  to->Discard();
  to->target_ = std::move(target_);
  to->directory_ = std::move(directory_);
  to->temp_ = std::move(temp_);
  to->extension_ = std::move(extension_);
  to->fd_ = fd_;
  to->slot_ = slot_;
  to->committed_ = false;
  // A moved-from string has no guaranteed content, and Discard unlinks whatever temp_ names;
  // cleared, with fd_ and slot_ at -1, this object can no longer touch the file.
  temp_.clear();
  fd_ = -1;
  slot_ = -1;
}

// With a taker, true means only that the file was handed over, not that it is synced or placed.
// Without one, a failure discards the file and leaves errno telling why.
bool NewFile::Commit(Replace replace) {
  if (fd_ < 0 || committed_) return false;
  if (CommitTaker* taker = threadTaker) {
    auto handed = std::make_unique<NewFile>();
    MoveInto(handed.get());
    committed_ = true;
    taker->Take(std::move(handed), replace);
    return true;
  }
  // The contents reach the disk before the name does; in the other order a crash could leave the
  // target name on incomplete data.
  if (!Sync()) return false;
  if (Place(replace)) return true;
  const int saved = errno;
  Discard();
  errno = saved;
  return false;
}

bool NewFile::Sync() {
  if (fd_ < 0 || committed_) return false;
  if (fsync(fd_) != 0) {
    const int saved = errno;
    Discard();
    errno = saved;
    return false;
  }
  return true;
}

// Unlike Commit and Sync, a failure here keeps the file, so the caller decides whether to discard
// it.
bool NewFile::Place(Replace replace) {
  if (fd_ < 0 || committed_) return false;
  bool placed = false;
  int saved = 0;
  {
    // The names change and are noted in one step, as far as lookups on other threads can tell.
    FolderChange change;
    if (temp_.empty()) {
      if (replace == Replace::kNo) {
        placed = LinkUnder(target_);
      } else if (LinkUnder(target_)) {
        placed = true;  // the name was free: nothing to replace
      } else if (errno == EEXIST) {
        // A name of its own first (linking cannot replace), then the rename over the target.
        for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
          std::string path = InDirectory(directory_, TempFileName(extension_));
          TempNamingHeld held;  // no signal falls between making a name and recording it
          if (LinkUnder(path)) {
            temp_ = path;
            slot_ = RegisterTemp(temp_.c_str());
          } else if (errno != EEXIST) {
            break;
          }
        }
        // If the rename fails, temp_ stays set and registered, and Discard removes that name.
        placed = !temp_.empty() && rename(temp_.c_str(), target_.c_str()) == 0;
      }
    } else if (replace == Replace::kNo) {
      // A link fails where the target exists, while a rename would replace it silently.
      placed = link(temp_.c_str(), target_.c_str()) == 0;
      if (placed) unlink(temp_.c_str());
    } else {
      placed = rename(temp_.c_str(), target_.c_str()) == 0;
    }
    // Saved before the notes and the end of `change`, which may alter errno.
    saved = errno;
    if (!temp_.empty()) change.Noted(temp_);
    if (placed) change.Noted(target_);
  }
  if (!placed) {
    errno = saved;
    return false;
  }
  UnregisterTemp(slot_);
  slot_ = -1;
  temp_.clear();
  committed_ = true;
  // Runs after `change` has ended, so that lookups on other threads do not wait for the disk.
  SyncDirectoryOrDefer(directory_);
  return true;
}

void NewFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    NoteNameChanged(temp_);
  }
  // Unregistered only after the unlink, so that the name stays on record as long as the file may
  // exist.
  UnregisterTemp(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace velk::platform
