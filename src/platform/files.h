// Files, directories and paths: the DOS file services over POSIX.
//
// Paths use '/'. A name means the file of that name: a path that exists as spelled is that file.
// Only a path that does not exist exactly is looked up again component by component, ignoring
// case, and then only a unique match is used (a name typed in another case, as DOS allowed); where
// several files match that way, none is taken (FindNamed names them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {

// The file primitives. Handles are POSIX descriptors; -1 on failure.
int OpenRead(const char* path);       // existing file, read only
int OpenRW(const char* path);         // existing file, read and write
int CreateFile(const char* path);     // deletes any file of that name, creates it empty (rw); -1 when
                                      // something else appears under the name meanwhile
int32_t GetFsize(const char* path);   // size in bytes; -1 when the file cannot be examined
void CreateRandomName(char* buffer);  // 8 capital letters and a NUL, naming no existing file

// Reads up to n bytes, retrying short reads; returns the count read (less at the end of the file),
// or -1 on an error.
long ReadBytes(int handle, void* buffer, size_t n);
// Writes all n bytes; false when the file system refused any of them (a full disk, say).
bool WriteBytes(int handle, const void* buffer, size_t n);
long SeekTo(int handle, long offset);  // absolute position; returns it, or -1
long SeekBy(int handle, long delta);   // relative to the current position
long SeekEnd(int handle);              // to the end; returns the size
long Tell(int handle);
bool Truncate(int handle, long size);
bool SyncFile(int handle);
// Starts writing the file's changed pages to the disk without waiting for them, so that the sync
// that ends the file finds most of them written.
void StartWriteBack(int handle);
void CloseFile(int handle);
bool DeleteFile(const char* path);     // true when the file is gone afterwards
bool RenameFile(const char* from, const char* to);  // replaces `to` atomically
bool FileExists(const char* path);

namespace platform {

// The path as it exists on disk: exact when it exists, else the unique case-insensitive match of
// each component. Components that exist in neither form are kept as given (so a file can be created).
std::string ResolvePath(const std::string& path);

// The file a name given by the user means.
struct NamedFile {
  std::string path;                    // the file's path: as given when it exists so, else its one
                                       // spelling in another case, else as given
  std::vector<std::string> spellings;  // when several paths spell it in other cases and none
                                       // exactly: those (sorted), and `path` is as given
};
NamedFile FindNamed(const std::string& path);

// The path for a file to be written under `path`: its folders resolved as ResolvePath does, its
// own name kept exactly as given, so that a new IMG_1.tga never replaces an existing img_1.tga.
std::string ResolveNewPath(const std::string& path);

// One entry of a directory search.
struct DirEntry {
  std::string name;  // as on disk
  uint8_t attribute = 0;  // 0x10 for a directory, 0 for an ordinary file
  int64_t size = 0;
  int64_t modified = 0;  // the last change of its contents, in seconds since 1970
};

constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrDirectory = 0x10;

// `text` with the ASCII capitals made small, as names compare where case does not count.
std::string AsciiLower(std::string text);

// DOS wildcard match, ignoring case: '*' any run, '?' one character; "*.*" matches every name.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Searches like the DOS directory search: `pattern` is a path whose last component may hold
// wildcards. Attribute 0 yields ordinary files (regular files not starting with '.'); attribute 0x10
// yields those and the directories not starting with '.', plus ".." where the directory has a
// parent. With 0x02 (hidden) added, names starting with '.' are found too. Names come back as on
// disk, in the order the directory gives them.
std::vector<DirEntry> FindFiles(const std::string& pattern, uint8_t attribute);

// Whether the folder's names can be read; when not, `why` says what the system said ("Permission
// denied"). A search of a folder that cannot be read finds nothing, which is not the same as an
// empty folder.
bool FolderReadable(const std::string& folder, std::string* why);

// The directory of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ExecutableDir();

// True for a directory CMake builds in (it holds CMakeCache.txt): the program runs from its checkout.
bool IsBuildTree(const std::string& dir);

// The program's home directory: VELK_HOME when set; else the executable's directory when that is
// a writable build tree; else $XDG_DATA_HOME/velk (default ~/.local/share/velk), created on first
// use (with `create`; without, it is only named). An installed program never keeps its archives
// beside itself.
std::string HomeDir(bool create = true);

// Free bytes for unprivileged users on the file system of `path`; -1 when the query fails.
int64_t FreeDiskSpace(const std::string& path);
// A write past the process's file-size limit (ulimit -f) fails like one on a full disk, and is
// reported as such, instead of ending the program with a half-written temporary file left over.
void TreatFileSizeLimitAsFullDisk();

std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

}  // namespace platform
}  // namespace velk
