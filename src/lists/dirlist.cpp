#include "lists/dirlist.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lists/names.h"
#include "lists/picker.h"
#include "lists/records.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/text_cells.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

}  // namespace

// A drive's root has no parent on its drive: ".." is not offered there, as in a DOS root directory.
bool AtDriveRoot() {
  std::string here = platform::WorkingDirectory();
  for (const platform::Drive& d : platform::Drives())
    if (d.root == here) return true;
  return here == "/";
}

void PrepareDir(bool hidden) {
  iNumberOfGraphicFiles = 0;
  std::vector<platform::DirEntry> names;
  bool root = AtDriveRoot();
  std::string why;
  if (!platform::FolderReadable(".", &why)) {
    int screen = iScreen;  // the message box sets iScreen; the chooser's clicks must still map
    ErrorMessage("Can't read the directory " + platform::WorkingDirectory() + ": " + why + ".");
    iScreen = static_cast<int16_t>(screen);
  }
  uint8_t attribute = platform::kAttrDirectory | (hidden ? platform::kAttrHidden : 0);
  for (platform::DirEntry& e : platform::FindFiles("*.*", attribute)) {
    if (e.attribute != platform::kAttrDirectory) continue;  // ordinary files
    if (e.name == "." || (e.name == ".." && root)) continue;
    names.push_back(std::move(e));
  }
  // A directory that may be entered but not read yields no entries at all, ".." included; below a
  // drive's root the way up is offered all the same.
  if (!root && std::none_of(names.begin(), names.end(), [](const platform::DirEntry& e) { return e.name == ".."; }))
    names.push_back({"..", platform::kAttrDirectory, 0, 0});

  // Every subdirectory is listed, however many there are, and the drives after them.
  int drives = iLastDrive >= 3 ? iLastDrive - 2 : 0;
  FileRecord* records = ListRoom(GraphicFiles, names.size() + static_cast<size_t>(drives));
  for (const platform::DirEntry& e : names) {
    FileRecord& r = records[iNumberOfGraphicFiles++];
    SetRecordName(r, e.name);
    r.lModified = e.modified * 1000000000;
    r.cMark = 0;
  }
  SortFiles(records, iNumberOfGraphicFiles);
  for (int n = 3; n <= iLastDrive; ++n) {
    FileRecord& r = records[iNumberOfGraphicFiles++];
    std::snprintf(r.szName, sizeof r.szName, "[%c]", 'A' + n - 1);  // upper case, unlike names
    r.sLongName.clear();
    r.cMark = 0;
  }

  // The box is as wide as the names need (lists/picker.h ListShape).
  int columns, rows, cellWidth, cellHeight;
  platform::GetConsole().TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  ListShape shape = FolderListShape(records, iNumberOfGraphicFiles, kDirectories, columns, rows);
  SetListShape(kDirectories, shape);
  const BoxGeometry& box = shape.box;
  DrawBox(10, box.top, box.left, box.bottom, box.right, "DIRECTORIES");
  if (iMouse) AddButton(box.top, box.left, box.bottom, box.right, 10);
  Display(10, shape.nameColumn, "PLEASE WAIT", 4, 1);
  Display(10, shape.nameColumn, std::string(11, ' '), 4, 1);
  for (int i = 0; i < iNumberOfGraphicFiles && i < kListRows; ++i) {
    std::string name = ListLine(GraphicFiles.data(), i, kDirectories);
    if (i == 0)
      DisplayText(kListTopRow, shape.nameColumn, name, 1, 15);
    else
      DisplayText(kListTopRow + i, shape.nameColumn, name, 11, 0);
  }
  if (shape.nameWidth > 12 && iNumberOfGraphicFiles > 0) DrawListEntry(GraphicFiles.data(), 0, 0, kDirectories, true);

  NarrowStatusLines();  // the hints share rows 2 and 3 with the status lines
  if (!iMouse) {
    Display(1, 50, "Arrow keys scroll", 11, 0);
    Display(2, 50, "RETURN accepts your choice", 11, 0);
    Display(3, 50, "ESC cancels the request", 11, 0);
  } else {
    Display(1, 50, "Click to change", 11, 0);
  }
}

}  // namespace velk
