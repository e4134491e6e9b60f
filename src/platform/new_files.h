// New files made safely: nothing that exists under the name (a planted link included) is ever
// opened or overwritten, the bytes reach the disk before the file takes its name, and a file cut
// short by a kill is either nameless or carries a name the next run can prove is a leftover.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace velk::platform {

// Capital letters from the system's random source (getrandom). After SetTempNameSeed they follow a
// fixed sequence instead, so a test can know the next temporary name in advance; the environment
// variable VELK_TEMP_SEED does the same for a whole run.
void RandomCapitals(char* out, size_t count);
void SetTempNameSeed(uint64_t seed);
void ClearTempNameSeed();

// The name of a temporary file of this process: "velk-tmp-PID-" and 8 capital letters, then
// `extension` (".gif", say). The prefix and the process id let a later run recognise a file left
// by a killed one.
std::string TempFileName(const std::string& extension = "");
// The same for another process id (what a test expects of a child).
std::string TempFileNameFor(long pid, const std::string& letters, const std::string& extension = "");

// Creates `path` empty for reading and writing; fails (-1) when anything exists under that name, a
// link included, which is then left alone. The mode is that of an ordinary new file.
int CreateExclusive(const char* path, mode_t mode = 0666);

// Syncs the whole file system that `fd` (a file or directory) is on: every file written there so
// far is on the disk when it returns true. One call for many files where each fsync would wait for
// a commit of its own. False when a write-back failed on that file system since `fd` was opened or
// the last call reported one (which file it was, only an fsync of each can tell), and always on a
// kernel whose syncfs cannot report one (before Linux 5.8): the caller then syncs each file.
bool SyncFileSystemOf(int fd);

// Makes the name of a file in `directory` durable: the directory itself is synced.
bool SyncDirectory(const std::string& directory);

// While one lives, the directory syncs of NewFile::Commit are gathered and done once per directory
// when the last one goes: a batch that writes many files into one folder (an extraction, a
// conversion run) syncs the folder once instead of after every file. Each file's bytes are still
// synced before it takes its name. Any thread.
class DirectorySyncBatch {
 public:
  DirectorySyncBatch();
  ~DirectorySyncBatch();
  DirectorySyncBatch(const DirectorySyncBatch&) = delete;
  DirectorySyncBatch& operator=(const DirectorySyncBatch&) = delete;
};

// Deletes the temporary files that dead processes of this program left in `directory`: names in
// the form of TempFileName whose process no longer runs, ordinary files of this user. Each
// directory is swept once per run; returns the number of files removed.
int SweepStaleTemps(const std::string& directory);

// A file written under no name, or a temporary one, that takes its final name only when complete.
// Where the file system allows, the file has no name at all while it is written (a kill leaves
// nothing); else it is a TempFileName in the target's directory, recorded so that a signal removes
// it. Commit syncs the bytes, gives the file its name and syncs the directory.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() { Discard(); }

  // Starts the file that is to become `target` (a path; its directory must exist). `extension` is
  // given to the temporary name where one is used. false, with errno set, when nothing could be
  // created there.
  // `sweep` false: the caller swept the directory already (SweepStaleTemps), as a run that makes
  // many files in one directory does once.
  bool Begin(const std::string& target, const std::string& extension = "", bool sweep = true);
  int fd() const { return fd_; }

  enum class Replace { kYes, kNo };
  // Syncs the bytes, then gives the file the target's name: replacing what is there (in one step,
  // a link itself rather than what it points at), or, with Replace::kNo, only when the name is
  // free. false when any step failed; the temporary is then gone and the target unchanged. The
  // descriptor stays open until Discard or the destructor (or is taken with TakeDescriptor).
  bool Commit(Replace replace = Replace::kYes);
  // Commit in two steps, for files synced together (SyncFileSystemOf): Sync alone (false, the
  // file discarded, when it failed), then Place, which only names the file, and must follow a
  // sync that covered it. When Place fails the file stays as it was, unnamed (errno says why:
  // EEXIST where Replace::kNo found the name taken), for another Place or Discard. Neither is
  // handed to a CommitTaker.
  bool Sync();
  bool Place(Replace replace = Replace::kYes);
  int TakeDescriptor() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Goes on with another descriptor of the same open file (a duplicate of a taken one).
  void Adopt(int fd) { fd_ = fd; }
  // Closes the descriptor and removes the temporary, if any.
  void Discard();

 private:
  bool LinkUnder(const std::string& name);
  void MoveInto(NewFile* to);
  std::string target_;
  std::string directory_;
  std::string temp_;  // empty while the file has no name
  std::string extension_;
  int fd_ = -1;
  int slot_ = -1;
  bool committed_ = false;
};

// Where NewFile::Commit on one thread hands its files instead of syncing and naming them itself
// (platform/commits_behind). The file handed is complete; the taker commits it as asked.
class CommitTaker {
 public:
  virtual ~CommitTaker() = default;
  virtual void Take(std::unique_ptr<NewFile> file, NewFile::Replace replace) = 0;
};

// Sets the calling thread's taker (nullptr: Commit does its work at once, as without one) and
// gives the one it had. A Commit handed over returns true at once; the taker says later how it
// ended.
CommitTaker* SetThreadCommitTaker(CommitTaker* taker);

}  // namespace velk::platform
