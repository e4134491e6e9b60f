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
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

constexpr int kMarkChar = 251;

bool MarkingMode(int mode) { return mode == kMarkFiles || mode == kMarkEntries || mode == kChooseEntry; }

// The file line of the graphic and archive lists: the name right-aligned in 12 columns, a colon,
// two blanks and the size in 11 columns.
std::string FileLine(const FileRecord& r) {
  char size[32];
  SprintfComma(size, r.lOldSize);
  char line[64];
  std::snprintf(line, sizeof line, "%12s:  %s", r.szName, size);
  return line;
}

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
  char text[128];
  int16_t type = 0;
  if (GetImageInfo(name.c_str(), &type) == 0)
    std::snprintf(text, sizeof text, "Current graphic file: %s(%d X %d, %d bit)", entry.szName,
                  ImageInfo.iWidth, ImageInfo.iLength, ImageInfo.iBitsPerPixel);
  else  // the header could not be read: say so rather than show another file's values
    std::snprintf(text, sizeof text, "Current graphic file: %s(? X ?, ? bit)", entry.szName);
  SetBackground(0);
  XYclreol(24, 16);
  std::string shown = text;
  if (shown.size() > 65) shown.resize(65);  // row 24 from column 16 to its end
  Display(24, 16, shown, 15, 0);
  WipeScreen();
  std::snprintf(szChosenGraphicFile, sizeof szChosenGraphicFile, "%s", name.c_str());
  iGifFlag = kit::FileTypeOf(szChosenGraphicFile) == kGif ? 1 : 0;
}

// Returns false when the archive's path does not fit (nothing chosen then).
bool ChooseArchive(const FileRecord& entry) {
  std::string path = std::string(szVelkDir) + "/" + RecordFileName(entry);
  if (path.size() >= sizeof szChosenArchiveFile) {
    CantOpen(entry.szName);
    return false;
  }
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", path.c_str());
  // An archive that cannot be read stays chosen, but with an empty directory: the directory of the
  // archive chosen before must never be taken for this one's.
  if (ReadArchiveInfo(entry.szName) != 0) iNumberOfArchiveFiles = 0;
  ShowArchiveLine(entry.szName);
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
    failure = "Can't enter the directory " + LowerCase(parent) + ".";
  } else if (name[0] == '[' && name.size() >= 2) {
    int drive = name[1] - 64;
    entered = platform::SelectDrive(drive);
    failure = std::string("Can't change to drive ") + name[1] + ":.";
  } else {
    std::string here = platform::WorkingDirectory();
    std::string target = (here == "/" ? "" : here) + "/" + name;
    entered = platform::EnterDirectory(target);
    failure = "Can't enter the directory " + LowerCase(target) + ".";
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
  std::snprintf(szCwd, sizeof szCwd, "%s", LowerCase(platform::WorkingDirectory()).c_str());
}

int ListColumn(int mode) {
  switch (mode) {
    case kChooseGraphic:
    case kChooseArchive:
      return 29;
    case kDirectories:
      return 35;
    case kMarkFiles:
      return 28;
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
      return FileLine(r);
    case kDirectories:
      return r.szName;
    case kMarkFiles:
    {
      std::string line(1, r.cMark ? static_cast<char>(kMarkChar) : ' ');
      line += FileLine(r);
      return line;
    }
    default: {  // kLookAtArchive, kMarkEntries, kChooseEntry: the archive's contents line
      char line[160];
      CreateListLine(line, index, mode);
      return line;
    }
  }
}

void DrawListEntry(const FileRecord* list, int index, int windowRow, int mode, bool highlighted) {
  int row = kListTopRow + windowRow;
  int column = ListColumn(mode);
  if (mode == kDirectories) Display(row, column, std::string(13, ' '), 11, 0);  // names differ in length
  std::string line = ListLine(list, index, mode);
  if (highlighted)
    DisplayBackground(row, column, line, 1, 15, 0);
  else
    Display(row, column, line, 11, 0);
}

int ProcessList(FileRecord* list, int count, int mode) {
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
      unsigned char first = static_cast<unsigned char>(list[i].szName[0]);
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
