// Drives and the current directory, as DOS kept them, over one Linux file tree.
//
// A drive letter names a root directory: C: is "/", D: onwards are the mounted file systems a user
// cares about (/home, /mnt/*, /media/*, /run/media/*, /srv ...; pseudo file systems left out), in
// the order of their mount points. The environment variable VELK_DRIVES ("C=/;D=/srv/pictures")
// replaces that list. Each drive keeps its own current directory, as DOS did; the current drive is
// the one whose root is the longest prefix of the current directory.
//
// The current directory is kept as a logical path (the path the user walked, symbolic links kept),
// so that ".." leads back where the user came from. Every change of directory goes through
// EnterDirectory, which also records the directory as its drive's current directory.
#pragma once

#include <string>
#include <vector>

namespace velk::platform {

struct Drive {
  int number = 0;    // 1 is A:, 3 is C:, 26 is Z:
  std::string root;  // absolute, no trailing '/' except for "/" itself
};

// Reads the drive list again: VELK_DRIVES when set (entries "L=path" separated by ';'; letters A-Z
// in either case; relative paths are taken from the current directory; malformed entries are
// skipped), else C: = "/" and the mount table. Each drive's current directory starts at its root,
// except the drive of the current directory, which starts there. Also resets WorkingDirectory().
void LoadDrives();
// Forgets the drive list and the drives' current directories (for tests); the next use reads the
// list again.
void ForgetDrives();

// The drive list (loaded on first use), ordered by drive number.
const std::vector<Drive>& Drives();

// Parses a VELK_DRIVES value; exposed for tests. `base` resolves relative paths.
std::vector<Drive> ParseDriveList(const std::string& value, const std::string& base);

// Picks the drives D: onwards from the lines of a mount table (/proc/self/mounts format).
std::vector<std::string> UserMountPoints(const std::string& mountTable);

// True when drive `number` exists and its current directory (or, failing that, its root) can be
// entered. Does not change the current directory.
bool DriveSelectable(int number);

// The drive whose root is the longest prefix of the current directory; 0 when none is.
int CurrentDrive();

// Drive `number`'s current directory; empty when there is no such drive.
std::string DriveDirectory(int number);

// Makes drive `number` current: enters its current directory (its root when that is gone). False,
// with nothing changed, when the drive does not exist or cannot be entered.
bool SelectDrive(int number);

// The current directory as a logical absolute path (on-disk case).
std::string WorkingDirectory();

// Enters `path` (absolute, or relative to WorkingDirectory(); "." and ".." are folded; each
// component is matched ignoring case where the exact name does not exist). On success the result
// becomes WorkingDirectory() and the current directory of its drive; false, with nothing changed,
// when it cannot be entered.
bool EnterDirectory(const std::string& path);

// Folds "." and "..", repeated and trailing slashes out of an absolute path.
std::string NormalisePath(const std::string& path);

}  // namespace velk::platform
