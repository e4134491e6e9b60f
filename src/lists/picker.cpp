#include "lists/picker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "archive/format.h"
#include "graphics/filetypes.h"
#include "kit/codec_table.h"
#include "lists/dirlist.h"
#include "lists/names.h"
#include "lists/preview.h"
#include "lists/records.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/format.h"
#include "platform/cp437.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/text_cells.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

constexpr const char* kMarkText = "\u221A";  // √, byte 251 of the screen

bool MarkingMode(int mode) { return mode == kMarkFiles || mode == kMarkEntries || mode == kChooseEntry; }
bool FolderMode(int mode) { return mode == kChooseGraphic || mode == kChooseArchive || mode == kMarkFiles || mode == kDirectories; }

constexpr ListShape kFileShape{kFileListBox, 29, 12, 11};
// From this width on, the preview has room right of the 80 columns (a column apart, 23 wide).
constexpr int kWideTerminal = platform::kColumns + 1 + 23;
constexpr ListShape kDirectoryShape{kDirectoryBox, 35, 12, 10};
ListShape gFileShape = kFileShape, gDirectoryShape = kDirectoryShape;

std::string ShownRecordName(const FileRecord& r) { return ShownName(RecordFileName(r)); }

// The file line of the graphic and archive lists: the name right-aligned in its column, a colon,
// two blanks and the size in 11 columns.
std::string FileLine(const FileRecord& r, int width) {
  char size[32];
  SprintfComma(size, r.lOldSize);
  return PadColumns(FitName(RecordFileName(r), static_cast<size_t>(width)), static_cast<size_t>(width), true) + ":  " + size;
}

// The bottom line of a folder list's box: the frame, with the highlighted name on it when the
// list's row shows it shortened or escaped.
void DrawNameLine(const ListShape& shape, const FileRecord& r) {
  const BoxGeometry& box = shape.box;
  int inner = box.right - box.left - 1;
  std::string name = RecordFileName(r);
  std::string line;
  for (int c = 0; c < inner; ++c) line += "\u2550";  // ═
  std::string shown;
  if (FitName(name, static_cast<size_t>(shape.nameWidth)) != ShownName(name) && inner > 4) {
    shown = FitName(name, static_cast<size_t>(inner - 2));
    shown.insert(shown.begin(), ' ');
    shown.push_back(' ');
  }
  DisplayText(box.bottom, box.left + 1, line, shape.colour, 0);
  if (!shown.empty()) {
    int start = box.left + 1 + (inner - static_cast<int>(TextColumns(shown))) / 2;
    DisplayText(box.bottom, start, shown, shape.colour, 0);
  }
}

}  // namespace

ListShape FolderListShape(const FileRecord* list, int count, int mode, int terminalColumns, int terminalRows) {
  size_t longest = 0;
  for (int i = 0; i < count; ++i) longest = std::max(longest, TextColumns(ShownRecordName(list[i])));
  int extra = static_cast<int>(std::min<size_t>(longest, 200)) - 12;
  if (mode == kDirectories) {
    // The directories' names stand left-aligned: the box grows to the right first, then to the left.
    ListShape shape = kDirectoryShape;
    if (extra <= 0) return shape;
    int right = std::min(platform::kColumns - 1, shape.box.right + extra);
    int left = std::max(2, shape.box.left - (extra - (right - shape.box.right)));
    shape.nameWidth += (right - shape.box.right) + (shape.box.left - left);
    shape.box.right = right, shape.box.left = left, shape.nameColumn = left + 2;
    return shape;
  }
  ListShape shape = kFileShape;
  if (mode == kChooseArchive) shape.colour = 12;
  if (extra <= 0) return shape;
  // The names stand right-aligned before their sizes: the box grows to the left first; to the
  // right only on a terminal wide enough for the preview to stand beside the screen, as it stands
  // in the columns right of the box on one of 80.
  (void)terminalRows;
  int maxRight = terminalColumns >= kWideTerminal ? platform::kColumns - 1 : shape.box.right;
  int left = std::max(2, shape.box.left - extra);
  int right = std::min(maxRight, shape.box.right + (extra - (shape.box.left - left)));
  shape.nameWidth += (shape.box.left - left) + (right - shape.box.right);
  shape.box.left = left, shape.box.right = right, shape.nameColumn = left + 2;
  return shape;
}

void SetListShape(int mode, const ListShape& shape) {
  (mode == kDirectories ? gDirectoryShape : gFileShape) = shape;
  SetShownListBox(shape.box);
}

const ListShape& CurrentListShape(int mode) { return mode == kDirectories ? gDirectoryShape : gFileShape; }

void ResetListShapes() {
  gFileShape = kFileShape;
  gDirectoryShape = kDirectoryShape;
  ClearShownListBox();
}

namespace {

// Waits for the next key or click. A short pause between polls keeps an idle list from spinning.
int NextKey(ListPreview& preview) {
  for (;;) {
    if (int key = MouseKey()) return key;
    preview.Idle();
    platform::GetConsole().Delay(10);
  }
}

void ChooseGraphicFile(const FileRecord& entry) {
  std::string name = RecordFileName(entry);
  std::string size = "(? X ?, ? bit)";  // the header could not be read: say so rather than show another file's values
  int16_t type = 0;
  if (GetImageInfo(name.c_str(), &type) == 0)
    size = Format("(%d X %d, %d bit)", ImageInfo.iWidth, ImageInfo.iLength, ImageInfo.iBitsPerPixel);
  // Row 24 from column 16 to its end: the name gives up its middle where the whole does not fit.
  std::string label = "Current graphic file: ";
  size_t room = 65 - label.size() - size.size();
  SetBackground(0);
  XYclreol(24, 16);
  DisplayText(24, 16, label + FitName(name, room) + size, 15, 0);
  WipeScreen();
  std::snprintf(szChosenGraphicFile, sizeof szChosenGraphicFile, "%s", name.c_str());
  iGifFlag = kit::FileTypeOf(szChosenGraphicFile) == kGif ? 1 : 0;
}

// Returns false when the archive's path does not fit (nothing chosen then).
bool ChooseArchive(const FileRecord& entry) {
  std::string path = std::string(szVelkDir) + "/" + RecordFileName(entry);
  if (path.size() >= sizeof szChosenArchiveFile) {
    CantOpen(RecordFileName(entry));
    return false;
  }
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  // An archive that cannot be read stays chosen, but with an empty directory: the directory of the
  // archive chosen before must never be taken for this one's.
  if (ReadArchiveInfo(szChosenArchiveFile, RecordFileName(entry).c_str()) != 0) iNumberOfArchiveFiles = 0;
  ShowArchiveLine(RecordFileName(entry));
  WipeScreen();
  return true;
}

// Enters the directory or drive of a mode-2 entry. False, with the directory unchanged and the
// reason shown, when it cannot be entered.
bool EnterEntry(const FileRecord& entry) {
  std::string name = RecordFileName(entry);
  int screen = iScreen;  // the message box sets iScreen; the chooser's clicks must still map
  // The chosen picture is named in the folder it was chosen in; leaving that folder, it keeps its
  // whole path, so that viewing, converting and its comments still find it (row 24 names it).
  std::string chosen = szChosenGraphicFile;
  if (!chosen.empty() && chosen[0] != '/') {
    std::string whole = platform::WorkingDirectory() + "/" + chosen;
    if (whole.size() < sizeof szChosenGraphicFile) chosen = whole;
  }
  bool entered;
  std::string failure;
  if (name == "..") {
    std::string here = platform::WorkingDirectory();
    size_t slash = here.rfind('/');
    std::string parent = slash == std::string::npos || slash == 0 ? "/" : here.substr(0, slash);
    entered = platform::EnterDirectory(parent);
    failure = "Can't enter the directory " + parent + ".";
  } else if (name[0] == '[' && name.size() >= 2) {
    int drive = name[1] - 64;
    entered = platform::SelectDrive(drive);
    failure = std::string("Can't change to drive ") + name[1] + ":.";
  } else {
    std::string here = platform::WorkingDirectory();
    std::string target = (here == "/" ? "" : here) + "/" + name;
    entered = platform::EnterDirectory(target);
    failure = "Can't enter the directory " + target + ".";
  }
  if (!entered) {
    ErrorMessage(failure);
    iScreen = static_cast<int16_t>(screen);
  } else {
    std::snprintf(szChosenGraphicFile, sizeof szChosenGraphicFile, "%s", chosen.c_str());
  }
  return entered;
}

}  // namespace

void SetCwdFromWorkingDirectory() {
  std::snprintf(szCwd, sizeof szCwd, "%s", platform::WorkingDirectory().c_str());
}

int ListColumn(int mode) {
  switch (mode) {
    case kChooseGraphic:
    case kChooseArchive:
      return gFileShape.nameColumn;
    case kDirectories:
      return gDirectoryShape.nameColumn;
    case kMarkFiles:
      return gFileShape.nameColumn - 1;
    case kMarkEntries:
      return 3;
    default:  // kLookAtArchive, kChooseEntry
      return 4;
  }
}

std::string ListLine(const FileRecord* list, int index, int mode) {
  const FileRecord& r = list[index];
  switch (mode) {
    case kChooseGraphic:
    case kChooseArchive:
      return FileLine(r, gFileShape.nameWidth);
    case kDirectories:
      return FitName(RecordFileName(r), static_cast<size_t>(gDirectoryShape.nameWidth));
    case kMarkFiles:
      return (r.cMark ? kMarkText : " ") + FileLine(r, gFileShape.nameWidth);
    default: {  // kLookAtArchive, kMarkEntries, kChooseEntry: the archive's contents line
      char line[160];
      CreateListLine(line, index, mode);
      return platform::SafeText(line);
    }
  }
}

void DrawListEntry(const FileRecord* list, int index, int windowRow, int mode, bool highlighted) {
  int row = kListTopRow + windowRow;
  int column = ListColumn(mode);
  if (mode == kDirectories)  // names differ in length
    Display(row, column, std::string(static_cast<size_t>(gDirectoryShape.nameWidth) + 1, ' '), 11, 0);
  std::string line = ListLine(list, index, mode);
  if (highlighted)
    DisplayText(row, column, line, 1, 15);
  else
    DisplayText(row, column, line, 11, 0);
  // A list of names wider than the layout's column has the bottom line for the highlighted one.
  if (highlighted && FolderMode(mode) && CurrentListShape(mode).nameWidth > 12)
    DrawNameLine(CurrentListShape(mode), list[index]);
}

int ProcessList(FileRecord* list, int count, int mode) {
  // A folder list drawn wider than the layout's box is that wide only while it is up.
  struct ShapeReset {
    ~ShapeReset() { ResetListShapes(); }
  } shapeReset;
  count = std::max(count, 0);
  int highlight = 0;
  iCurrentRow = 0;
  if (iMouse) {
    iClick = 0;
    iScrollCount = 0;
  }
  // Makes the clicked entry current; a click below the last entry takes the last one.
  auto takeClick = [&] {
    iCurrentRow = std::min(iMouseRow - kListTopRow + iScrollCount, count - 1);
    highlight = iCurrentRow - iScrollCount;
  };
  // A jump (PgUp, PgDn, Home, End, a letter) makes entry `target` current; the window of rows
  // scrolls as little as it must to show it.
  auto moveTo = [&](int target) {
    if (count == 0) return;
    target = std::clamp(target, 0, count - 1);
    if (target == iCurrentRow) return;
    int top = iCurrentRow - highlight, newTop = top;
    if (target < top) newTop = target;
    if (target >= top + kListRows) newTop = target - kListRows + 1;
    if (newTop == top) {
      DrawListEntry(list, iCurrentRow, highlight, mode, false);
    } else {
      for (int k = 0; k < kListRows && newTop + k < count; ++k)
        DrawListEntry(list, newTop + k, k, mode, newTop + k == target);
      if (iMouse) iScrollCount = newTop;
    }
    iCurrentRow = target;
    highlight = target - newTop;
    DrawListEntry(list, iCurrentRow, highlight, mode, true);
  };
  // The next entry after the current one whose name starts with `letter` (in any case), round
  // to the first; -1 when there is none.
  auto nextStartingWith = [&](int letter) {
    for (int step = 1; step <= count; ++step) {
      int i = (iCurrentRow + step) % count;
      unsigned char first = static_cast<unsigned char>(RecordFileName(list[i])[0]);
      if (std::tolower(first) == std::tolower(letter)) return i;
    }
    return -1;
  };
  ListPreview preview(list, count, mode);
  for (;;) {
    int key = NextKey(preview);
    if (preview.Key(key)) continue;
    switch (key) {
      case kEsc:
        WipeScreen();
        return 27;

      case kDown:
        if (iCurrentRow >= count - 1) break;
        if (highlight == kListRows - 1) {
          if (iMouse) ++iScrollCount;
          for (int k = 0; k < kListRows - 1; ++k)
            DrawListEntry(list, iCurrentRow - 3 + k, k, mode, false);
          ++iCurrentRow;
          DrawListEntry(list, iCurrentRow, kListRows - 1, mode, true);
        } else {
          DrawListEntry(list, iCurrentRow, highlight, mode, false);
          ++highlight;
          ++iCurrentRow;
          DrawListEntry(list, iCurrentRow, highlight, mode, true);
        }
        break;

      case kUp:
        if (iCurrentRow <= 0) break;
        if (highlight == 0) {
          if (iMouse) --iScrollCount;
          for (int k = 0; k < kListRows; ++k)
            if (iCurrentRow - 1 + k < count) DrawListEntry(list, iCurrentRow - 1 + k, k, mode, false);
          --iCurrentRow;
          DrawListEntry(list, iCurrentRow, 0, mode, true);
        } else {
          DrawListEntry(list, iCurrentRow, highlight, mode, false);
          --highlight;
          --iCurrentRow;
          DrawListEntry(list, iCurrentRow, highlight, mode, true);
        }
        break;

      case kSpace:
        if (count == 0) {
          iClick = 0;
          break;
        }
        if (iMouse && iClick && (MarkingMode(mode) || mode == kLookAtArchive)) {
          DrawListEntry(list, iCurrentRow, highlight, mode, false);
          takeClick();
          // The look-only list moves its highlight to the clicked entry.
          if (mode == kLookAtArchive) DrawListEntry(list, iCurrentRow, highlight, mode, true);
        }
        if (MarkingMode(mode)) {
          FileRecord& r = list[iCurrentRow];
          r.cMark = r.cMark ? 0 : 1;
          DrawListEntry(list, iCurrentRow, highlight, mode, true);
        }
        iClick = 0;
        break;

      case kReturn:
        if (count == 0) {  // nothing to choose: an empty list ignores RETURN
          iClick = 0;
          break;
        }
        if (iMouse && iClick) {
          takeClick();
          iClick = 0;
          iScrollCount = 0;
        }
        switch (mode) {
          case kChooseGraphic:
            ChooseGraphicFile(list[iCurrentRow]);
            return 13;
          case kChooseArchive:
            if (!ChooseArchive(list[iCurrentRow])) {
              WipeScreen();
              return 27;
            }
            return 13;
          case kDirectories:
            if (EnterEntry(list[iCurrentRow])) {
              SetCwdFromWorkingDirectory();
              DisplayCwd();
            }
            WipeScreen();
            PrepareDir();
            list = GraphicFiles.data();  // the list may have grown into new memory
            count = std::max(iNumberOfGraphicFiles, 0);
            iCurrentRow = 0;
            highlight = 0;
            iScrollCount = 0;
            break;
          case kMarkFiles:
          case kMarkEntries:
            WipeScreen();
            return 13;
          case kChooseEntry:
            WipeScreen();
            iChoice = iCurrentRow;
            return 13;
          default:  // kLookAtArchive: only ESC leaves the look-only list
            break;
        }
        break;

      case kPgDn:
        moveTo(iCurrentRow + kListRows);
        break;
      case kPgUp:
        moveTo(iCurrentRow - kListRows);
        break;
      case kHome:
        moveTo(0);
        break;
      case kEnd:
        moveTo(count - 1);
        break;

      default:
        // A letter or digit jumps to the next name that starts with it.
        if (key > ' ' && key < 127) {
          int i = nextStartingWith(key);
          if (i >= 0) moveTo(i);
        }
        break;
    }
    preview.Follow(list, count, iCurrentRow);
  }
}

int ChangeDir() {
  PrepareDir();
  return ProcessList(GraphicFiles.data(), iNumberOfGraphicFiles, kDirectories);
}

}  // namespace velk
