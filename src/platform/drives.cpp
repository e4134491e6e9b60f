/*
 * Maps drive numbers onto root directories and remembers a directory for each, all in the one
 * table gTable. The table is filled on first use, from an environment variable or from the mount
 * table; FindDrive and WorkingDirectory trigger that through Drives(). Moves go through
 * EnterDirectory, which folds and resolves the path, calls chdir and only then updates the table.
 * The current drive is not stored: DriveOf works it out from the working path.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files.h"

namespace velk::platform {
namespace {

// The drives as this process sees them: like the current directory itself, one table per process.
struct DriveTable {
  std::vector<Drive> drives;
  bool loaded = false;
  // LoadDrives makes an entry for every listed drive, so [] after a successful FindDrive finds a
  // path instead of adding an empty one.
  std::map<int, std::string> directoryOf;  // each drive's current directory
  std::string working;                     // the logical current directory
};
DriveTable gTable;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entering a directory takes search permission (X_OK); being able to list it is not enough.
bool Enterable(const std::string& path) {
  return IsDirectory(path) && access(path.c_str(), X_OK) == 0;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return {};
  return buf;
}

// The character after the root must be '/', so "/mnt/usb" covers "/mnt/usb/x" but not "/mnt/usb2".
// The root "/" is handled apart because it already ends in the separator.
bool HasRoot(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// Reads gTable.drives directly, not through Drives(), because LoadDrives calls it too; other
// callers must have loaded the list. Returns 0 when no root covers the path.
int DriveOf(const std::string& path) {
  int best = 0;
  size_t bestLength = 0;
  for (const Drive& d : gTable.drives) {
    // With roots "/" and "/mnt/usb", "/mnt/usb/x" matches both and the longer root wins. The
    // strict comparison gives equal roots to the lower number, as the list is sorted.
    if (HasRoot(path, d.root) && (best == 0 || d.root.size() > bestLength)) {
      best = d.number;
      bestLength = d.root.size();
    }
  }
  return best;
}

// The pointer leads into gTable.drives and is good only until the list is loaded or forgotten
// again.
const Drive* FindDrive(int number) {
  for (const Drive& d : Drives())
    if (d.number == number) return &d;
  return nullptr;
}

// Mount points in /proc/self/mounts escape blanks and a few other bytes as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' &&
        s[i + 3] <= '7') {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Compares whole type names, so a tmpfs is left out even when it is mounted below /mnt.
bool PseudoType(const std::string& type) {
  static const char* const kPseudo[] = {
      "proc",     "sysfs",     "devtmpfs",   "devpts",   "tmpfs",      "cgroup",  "cgroup2",
      "securityfs", "pstore",  "bpf",        "tracefs",  "debugfs",    "mqueue",  "hugetlbfs",
      "configfs", "fusectl",   "autofs",     "binfmt_misc", "nsfs",    "efivarfs", "ramfs",
      "rpc_pipefs", "squashfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
  for (const char* p : kPseudo)
    if (type == p) return true;
  return false;
}

bool UserPlace(const std::string& mount) {
  for (const char* top : {"/home", "/mnt", "/media", "/run/media", "/srv"})
    if (HasRoot(mount, top)) return true;
  return false;
}

}  // namespace

// Works on the text alone, without asking the disk: "/a/link/../b" becomes "/a/b" wherever link
// points. A ".." at the top is dropped, so "/../a" gives "/a".
std::string NormalisePath(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::vector<Drive> ParseDriveList(const std::string& value, const std::string& base) {
  std::vector<Drive> drives;
  std::stringstream in(value);
  std::string entry;
  while (std::getline(in, entry, ';')) {
    // Three characters are the least an entry can have: letter, '=' and one of path. This also
    // guarantees that root[0] below exists.
    if (entry.size() < 3 || entry[1] != '=') continue;
    char letter = entry[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') continue;
    int number = letter - 'A' + 1;
    // The first entry for a letter wins; later ones are ignored.
    if (std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return d.number == number; }))
      continue;
    std::string root = entry.substr(2);
    if (root[0] != '/') root = base + "/" + root;
    drives.push_back({number, NormalisePath(root)});
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.number < b.number; });
  return drives;
}

std::vector<std::string> UserMountPoints(const std::string& mountTable) {
  std::vector<std::string> points;
  std::stringstream in(mountTable);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string source, mount, type;
    if (!(fields >> source >> mount >> type)) continue;
    // Decoded only after the line is split, since a decoded space would break the mount point into
    // two fields.
    mount = Unescape(mount);
    if (mount == "/" || PseudoType(type) || !UserPlace(mount)) continue;
    if (std::find(points.begin(), points.end(), mount) == points.end()) points.push_back(mount);
  }
  // Sorted before the cut, so which points are kept does not depend on the order of mounting.
  std::sort(points.begin(), points.end());
  if (points.size() > 23) points.resize(23);  // D: to Z:
  return points;
}

void ForgetDrives() { gTable = DriveTable{}; }

void LoadDrives() {
  gTable = DriveTable{};
  // Must come before the list is parsed, as relative roots are joined to it.
  gTable.working = CurrentDirectory();
  // A variable that is set replaces the list even when none of its entries parse; there are then
  // no drives at all.
  if (const char* list = std::getenv("VELK_DRIVES")) {
    gTable.drives = ParseDriveList(list, gTable.working);
  } else {
    gTable.drives.push_back({3, "/"});
    std::ifstream mounts("/proc/self/mounts");
    std::stringstream table;
    table << mounts.rdbuf();
    int number = 4;
    for (const std::string& point : UserMountPoints(table.str())) gTable.drives.push_back({number++, point});
  }
  gTable.loaded = true;
  for (const Drive& d : gTable.drives) gTable.directoryOf[d.number] = d.root;
  if (int here = DriveOf(gTable.working)) gTable.directoryOf[here] = gTable.working;
}

const std::vector<Drive>& Drives() {
  if (!gTable.loaded) LoadDrives();
  return gTable.drives;
}

bool DriveSelectable(int number) {
  const Drive* d = FindDrive(number);
  if (!d) return false;
  return Enterable(ResolvePath(gTable.directoryOf[number])) || Enterable(d->root);
}

std::string WorkingDirectory() {
  Drives();
  // Someone may have changed the directory behind our back (a test, a library): follow the
  // process when the logical path no longer names where it is.
  std::string actual = CurrentDirectory();
  // Real paths are compared because the logical path may run through symbolic links while getcwd
  // reports the resolved one; a plain comparison would lose the walked path.
  if (gTable.working.empty() || RealPath(gTable.working) != RealPath(actual)) gTable.working = actual;
  return gTable.working;
}

int CurrentDrive() { return DriveOf(WorkingDirectory()); }

std::string DriveDirectory(int number) {
  if (!FindDrive(number)) return {};
  return gTable.directoryOf[number];
}

bool EnterDirectory(const std::string& path) {
  std::string base = WorkingDirectory();
  // ".." is folded before chdir sees it, so from a linked directory it leads to the parent in the
  // walked path, not the parent of the link's target.
  std::string full = NormalisePath(!path.empty() && path[0] == '/' ? path : base + "/" + path);
  std::string resolved = ResolvePath(full);
  if (chdir(resolved.c_str()) != 0) return false;
  // Reached only after chdir succeeded, so a failed move leaves the remembered directories as they
  // were.
  gTable.working = resolved;
  if (int drive = DriveOf(resolved)) gTable.directoryOf[drive] = resolved;
  return true;
}

bool SelectDrive(int number) {
  const Drive* d = FindDrive(number);
  if (!d) return false;
  std::string root = d->root;
  // The directory may have been removed or closed to us since it was recorded; the drive's root is
  // then tried.
  if (EnterDirectory(gTable.directoryOf[number])) return true;
  return EnterDirectory(root);
}

}  // namespace velk::platform
