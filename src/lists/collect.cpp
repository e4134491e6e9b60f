/*
 * Turns the files of one folder into a sorted global list, draws the box with its first rows, and
 * runs the picker on it. GetFiles repeats ShowFiles, which has Collect fill ArchiveFiles or
 * GraphicFiles, sorts the records, stores the box's shape and draws, before ProcessList takes the
 * keys. The shape must be stored before a row is drawn, because the picker's row drawing reads its
 * column and width from there. The hidden-names setting is read on each pass, so a list made again
 * follows the user's last choice.
 */
#include "lists/collect.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "kit/codec_table.h"
#include "lists/names.h"
#include "lists/picker.h"
#include "lists/records.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

// Collect does not look for repeats, so a file matched by two patterns would be listed twice: an
// extension must stand only once in the codec table.
std::vector<std::string> GraphicPatterns() {
  std::vector<std::string> patterns;
  for (const kit::Codec& codec : kit::Codecs()) {
    patterns.push_back(std::string("*.") + codec.extension);
    for (const char* other : codec.otherExtensions)
      if (other) patterns.push_back(std::string("*.") + other);
  }
  return patterns;
}

namespace {

// Fills `list` from the files the patterns find, as many as there are; returns the count.
int Collect(std::vector<FileRecord>& list, const std::vector<std::string>& patterns, bool hidden) {
  std::vector<platform::DirEntry> found;
  for (const std::string& pattern : patterns)
    for (platform::DirEntry& e : platform::FindFiles(pattern, hidden ? platform::kAttrHidden : 0))
      if (e.attribute == 0) found.push_back(std::move(e));
  // The counts are 32-bit: a folder cannot hold that many files, but the list stays in its range.
  if (found.size() > static_cast<size_t>(INT32_MAX)) found.resize(INT32_MAX);
  FileRecord* records = ListRoom(list, found.size());
  int count = 0;
  for (const platform::DirEntry& e : found) {
    FileRecord& r = records[count++];
    SetRecordName(r, e.name);
    // The record's size has 32 bits: a file of 3,000,000,000 bytes is entered as 2,147,483,647,
    // and the size shown, the size order and the mark totals use that figure.
    r.lOldSize = static_cast<int32_t>(std::min<int64_t>(e.size, INT32_MAX));
    r.lModified = e.modified * 1000000000;
    r.cMark = 0;
  }
  return count;
}

// A folder whose names cannot be read is not an empty folder: it says so.
bool Unreadable(const std::string& folder) {
  std::string why;
  if (platform::FolderReadable(folder, &why)) return false;
  ErrorMessage("Can't read the directory " + (folder == "." ? platform::WorkingDirectory() : folder) + ": " + why + ".");
  return true;
}

}  // namespace

namespace {

int ShowFiles(int mode) {
  FileRecord* list;
  int count;
  bool hidden = HiddenNamesShown();
  if (mode == kChooseArchive) {
    // Zeroed before the folder is read, so that a return of 27 leaves no count from an earlier
    // list.
    iNumberOfArchives = 0;
    if (Unreadable(szVelkDir)) return 27;
    iNumberOfArchives = Collect(ArchiveFiles, {std::string(szVelkDir) + "/*.vlk"}, hidden);
    if (iNumberOfArchives == 0) {
      ErrorMessage("No archive files exist.");
      return 27;
    }
    SortFiles(ArchiveFiles.data(), iNumberOfArchives);
    list = ArchiveFiles.data();
    count = iNumberOfArchives;
  } else {
    iNumberOfGraphicFiles = 0;
    if (Unreadable(".")) return 27;
    iNumberOfGraphicFiles = Collect(GraphicFiles, GraphicPatterns(), hidden);
    if (iNumberOfGraphicFiles == 0) {
      ErrorMessage("There are no graphic files in this directory.");
      return 27;
    }
    // The files arrive grouped by pattern; this sort brings them into name order, which
    // ListView::Build takes as given for ListOrder::kName.
    SortFiles(GraphicFiles.data(), iNumberOfGraphicFiles);
    // Taken after Collect, since making room for more records can move the list to new memory.
    list = GraphicFiles.data();
    count = iNumberOfGraphicFiles;
  }

  int lineMode = mode == kMarkFiles ? kMarkFiles : mode == kChooseArchive ? kChooseArchive : kChooseGraphic;
  int columns, rows, cellWidth, cellHeight;
  platform::GetConsole().TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  ListShape shape = FolderListShape(list, count, lineMode, columns, rows);
  SetListShape(lineMode, shape);
  int colour = shape.colour;
  const BoxGeometry& box = shape.box;
  DrawBox(colour, box.top, box.left, box.bottom, box.right, mode == kChooseArchive ? "ARCHIVE FILES" : "GRAPHIC FILES");
  if (iMouse) AddButton(box.top, box.left, box.bottom, box.right, colour);
  // The headings stand over their columns: "FILE NAME" ends a column before the names do.
  int nameColumn = shape.nameColumn;
  Display(6, nameColumn + shape.nameWidth - 10, "FILE NAME        SIZE", colour, 0);  // SIZE over the sizes
  // The three blanks stand over the colon and two blanks of each file line. With the names in
  // columns 29 to 40, the second rule covers 44 to 54, the 11 columns of the size.
  Display(7, nameColumn, std::string(static_cast<size_t>(shape.nameWidth), static_cast<char>(196)) + "   " + std::string(11, static_cast<char>(196)), colour, 0);
  Display(10, nameColumn, "PLEASE WAIT", 4, 1);
  // A list of one or two files never reaches row 10, so the words must be blanked here.
  Display(10, nameColumn, std::string(11, ' '), 4, 1);
  // The picker draws the rows again at its start only if its view differs from the records' order;
  // otherwise these stay, with entry 0 highlighted as its current row.
  for (int i = 0; i < count && i < kListRows; ++i) DrawListEntry(list, i, i, lineMode, i == 0);

  NarrowStatusLines();  // the hints share rows 2 and 3 with the status lines
  if (!iMouse) {
    Display(1, 50, "Arrow keys scroll", 11, 0);
    Display(2, 50, mode == kMarkFiles ? "RETURN starts" : "RETURN chooses", 11, 0);
    Display(3, 50, "ESC cancels the request", 11, 0);
    if (mode == kMarkFiles) Display(4, 50, "SPACEBAR to choose files", 11, 0);
  } else if (mode == kMarkFiles) {
    Display(1, 45, "Click OK to process selected files", 11, 0);
    DisplayBackground(kOkRow, kOkLeft, "   OK   ", 15, 1, 0);
  }
  return ProcessList(list, count, mode);
}

}  // namespace

// A pass ends with kReopenList when the user went to the folder above or switched the hidden
// names. If the folder above has no graphic files, the result is 27 with the working directory
// already changed.
int GetFiles(int mode) {
  for (;;) {
    int result = ShowFiles(mode);
    if (result != kReopenList) return result;
  }
}

}  // namespace velk
