// Locks on an archive, so that two commands (two runs of the program, or two terminals) never
// change one archive at once, nor read it while another changes it.
//
// The lock is an advisory flock on the archive file itself, held through the descriptor the
// command works with. A delete replaces the archive by a rename: it locks the new file before it
// takes the archive's name, and a command that was waiting on the old file sees, once it gets the
// lock, that the name now belongs to another file and waits on that one instead.
#pragma once

#include <sys/types.h>

#include <string>

namespace velk {

class ArchiveLock {
 public:
  enum class Mode { kShared, kExclusive };  // shared: list, extract, view, test; exclusive: change
  enum class Result { kLocked, kCantOpen, kBusy };

  ArchiveLock() = default;
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;
  ~ArchiveLock() { Release(); }

  // Opens the archive (read and write for kExclusive, read only for kShared) and locks it, waiting
  // a short while for another command to finish. kBusy after the message "<path> is in use by
  // another Velk command."; kCantOpen, with no message, when the file cannot be opened so
  // (error() then says why, as errno did).
  Result Acquire(const std::string& path, Mode mode);
  int error() const { return error_; }
  void Release();

  bool held() const { return fd_ >= 0; }
  Mode mode() const { return mode_; }
  // The open archive, positioned anywhere: every read and write of the command goes through it.
  int handle() const { return fd_; }
  // After the archive was replaced by the file open on `fd` (already locked the same way): the
  // lock and the handle move to it, and the old file's lock is let go.
  void MoveTo(int fd);

  // The directory in CurrentArchive was read through this lock, and nothing has replaced the file
  // since: while the lock is held it tells exactly what the file holds.
  void NoteDirectoryRead() { directoryRead_ = true; }
  bool DirectoryRead() const { return directoryRead_ && fd_ >= 0; }

  // The innermost lock this process holds on the file `path` names, or null: an operation inside a
  // command uses the command's lock rather than waiting for itself.
  static ArchiveLock* HeldOn(const std::string& path);

  // How long Acquire waits for another command, in milliseconds.
  static constexpr int kWaitMs = 2000;

 private:
  int fd_ = -1;
  dev_t device_ = 0;  // the locked file, as fstat gave it when it was locked or moved to
  ino_t inode_ = 0;
  Mode mode_ = Mode::kShared;
  ArchiveLock* outer_ = nullptr;  // the lock taken before this one, while both are held
  bool directoryRead_ = false;
  int error_ = 0;
};

// "Can't open archive file NAME: REASON.": the archive could not be opened (for a change, say),
// with errno's text for `error`.
std::string CantOpenArchiveText(const std::string& name, int error);

// The lock of `path` that an operation works under: the command's own when it holds one of
// sufficient mode, else `own`, acquired now. Null when the archive is busy (after the message) or
// cannot be opened (no message; the caller reports it).
ArchiveLock* LockFor(const std::string& path, ArchiveLock::Mode mode, ArchiveLock& own,
                     ArchiveLock::Result* result = nullptr);

}  // namespace velk
