// The list picker: the one place where the user moves through a list and picks from it, and the
// change-directory command built on it.
//
// Modes (ListMode, ui/layout.h): kChooseGraphic (0) the current graphic file (GraphicFiles),
// kChooseArchive (1) the current archive (ArchiveFiles), kDirectories (2) directories and drives
// (GraphicFiles as PrepareDir fills it), kLookAtArchive (30) an archive's contents (CurrentArchive),
// kMarkFiles (31) graphic files to add, kMarkEntries (32) archive entries, kChooseEntry (34) one
// archive entry (iChoice).
//
// The caller draws the box, its header, the help text and the first five entries (entry i on row
// 8 + i, entry 0 highlighted), and sets iScreen to its command's key so that MouseKey maps clicks;
// ProcessList then runs the keys until the user chooses (13) or cancels (27). On every return the
// work area is cleared (WipeScreen). What a mode leaves behind: mode 0 szChosenGraphicFile (the
// whole name) and iGifFlag, and the status line on row 24; mode 1 szChosenArchiveFile (szVelkDir/
// name), the directory of that archive in CurrentArchive, and row 2; mode 2 the directory entered
// (szCwd, the process's current directory, row 3); modes 31, 32, 34 the cMark fields (kept after
// ESC too); mode 34 iChoice.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "state/globals.h"
#include "ui/layout.h"  // kListTopRow, kListRows, ListMode

namespace velk {


int ProcessList(FileRecord* list, int count, int mode);
// What ProcessList returns for a folder list to be read and drawn again (the folder above was
// entered, or the hidden names are to be shown or left out): GetFiles does that.
constexpr int kReopenList = 1000;

// The keys of the list of `mode` with what they do, as the list's help box shows them (from the
// table that dispatches them).
std::vector<std::pair<std::string, std::string>> ListKeys(int mode);

// Whether the lists show hidden names (the `.` key, for the rest of the run); the order and this
// back to their defaults (for tests).
bool HiddenNamesShown();
void ResetListSettings();

// The change-directory command (F1): the directory and drive chooser; returns 27 (only ESC leaves).
int ChangeDir();

// The box of a folder list (files, archives, directories) as wide as its names need: the box of
// the screen's layout while every name fits its 12 columns, else wider, so that the name column
// holds the longest name, as far as the screen's columns allow (more of them where the terminal is
// wide enough for the preview to stand beside the 80x25 screen rather than in it). A name still
// too wide is shortened in its middle (FitName) and shown whole on the box's bottom line while it
// is highlighted.
struct ListShape {
  BoxGeometry box;
  int nameColumn;  // where the name column starts
  int nameWidth;   // its columns
  int colour;      // the frame's colour
};
ListShape FolderListShape(const FileRecord* list, int count, int mode, int terminalColumns, int terminalRows);
// The shape the folder lists draw with (set by the list that is drawn, for ListLine, DrawListEntry
// and the clicks on its rows); ResetListShape gives the layout's boxes back.
void SetListShape(int mode, const ListShape& shape);
const ListShape& CurrentListShape(int mode);
void ResetListShapes();

// The text of entry `index` as the list of `mode` shows it (UTF-8), and the column it starts at.
std::string ListLine(const FileRecord* list, int index, int mode);
int ListColumn(int mode);
// Draws entry `index` on window row `windowRow` (0 to 4), normal (light cyan) or highlighted (blue on
// light grey); a highlighted folder-list name that is shown shortened is shown whole on the box's
// bottom line.
void DrawListEntry(const FileRecord* list, int index, int windowRow, int mode, bool highlighted);

// Makes szCwd show the process's current directory (as the system names it, at most 300 characters).
void SetCwdFromWorkingDirectory();

}  // namespace velk
