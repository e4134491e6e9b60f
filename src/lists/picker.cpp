#include "lists/picker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "archive/format.h"
#include "graphics/filetypes.h"
#include "kit/codec_table.h"
#include "lists/dirlist.h"
#include "lists/list_view.h"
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

bool FolderMode(int mode) { return mode == kChooseGraphic || mode == kChooseArchive || mode == kMarkFiles || mode == kDirectories; }

constexpr ListShape kFileShape{kFileListBox, 29, 12, 11};
// From this width on, the preview has room right of the 80 columns (a column apart, 23 wide).
constexpr int kWideTerminal = platform::kColumns + 1 + 23;
constexpr ListShape kDirectoryShape{kDirectoryBox, 35, 12, 10};
ListShape gFileShape = kFileShape, gDirectoryShape = kDirectoryShape;

std::string ShownRecordName(const FileRecord& r) { return ShownName(RecordFileName(r)); }

// A text between two blanks, as it stands on a frame line.
std::string Blanked(std::string text) {
  text.insert(text.begin(), ' ');
  text.push_back(' ');
  return text;
}

// The file line of the graphic and archive lists: the name right-aligned in its column, a colon,
// two blanks and the size in 11 columns.
std::string FileLine(const FileRecord& r, int width) {
  char size[32];
  SprintfComma(size, r.lOldSize);
  return PadColumns(FitName(RecordFileName(r), static_cast<size_t>(width)), static_cast<size_t>(width), true) + ":  " + size;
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
      // Its name in 12 columns as UTF-8 (shortened in its middle where it is longer), the rest as
      // CreateListLine gives it.
      char line[160];
      CreateListLine(line, index, mode);
      size_t mark = mode == kMarkEntries ? 1 : 0;
      size_t nameEnd = std::min(std::strlen(line), mark + std::max<size_t>(12, std::strlen(r.szName)));
      std::string shown = PadColumns(FitName(RecordFileName(r), 12), 12, true);
      std::string rest = ShownName(std::string_view(line).substr(nameEnd));
      if (!mark) return shown + rest;
      return (r.cMark ? kMarkText : " ") + shown + rest;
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
}

namespace {

// The settings a user gives the lists keep for the rest of the run: the order and the hidden names.
ListOrder gOrder = ListOrder::kName;
bool gHidden = false;

enum ModeSet : int {
  kAllModes = 0x7F,
  kFolderModes = 1 << 0 | 1 << 1 | 1 << 2 | 1 << 4,  // files, archives, directories, files to add
  kUpModes = 1 << 0 | 1 << 2 | 1 << 4,               // those within a folder that has a parent
  kMarkModes = 1 << 4 | 1 << 5,                      // files to add, entries to mark
  kSpaceModes = 1 << 4 | 1 << 5 | 1 << 6,            // and the one entry to choose
  kPictureModes = 1 << 0 | 1 << 3 | 1 << 4 | 1 << 5 | 1 << 6,
};

int ModeBit(int mode) {
  switch (mode) {
    case kChooseGraphic: return 1 << 0;
    case kChooseArchive: return 1 << 1;
    case kDirectories: return 1 << 2;
    case kLookAtArchive: return 1 << 3;
    case kMarkFiles: return 1 << 4;
    case kMarkEntries: return 1 << 5;
    default: return 1 << 6;  // kChooseEntry
  }
}

// A count with its thousands separated, and no blanks in front ("3,000").
std::string Grouped(int64_t value) {
  std::string text = CommaText(value);
  return text.substr(text.find_first_not_of(' '));
}

constexpr int kCtrlA = 1;
constexpr int kDelete = 127;
constexpr int kContinue = -1;
// Typed characters of the filter and the mark patterns: a letter, digit or sign, or a character of
// code page 437 beyond ASCII (the terminal gives é as its byte).
bool TypedCharacter(int key) { return (key >= 32 && key < 127) || (key >= 128 && key < 256); }

class ListSession {
 public:
  ListSession(FileRecord* list, int count, int mode) : list_(list), count_(std::max(count, 0)), mode_(mode), preview_(list, count_, mode) {
    box_ = FolderMode(mode) ? CurrentListShape(mode).box : kContentsBox;
    colour_ = FolderMode(mode) ? CurrentListShape(mode).colour : 11;
    settings_.order = gOrder;
    settings_.hidden = gHidden;
    settings_.folders = mode == kDirectories;
    iCurrentRow = 0;
    if (iMouse) {
      iClick = 0;
      iScrollCount = 0;
    }
    view_.Build(list_, count_, settings_);
    // The records are drawn in their own order by the list's caller; another order, or hidden
    // names left out, draw them again.
    if (!SameAsRecords())
      Repaint();
    else
      DrawBottomLine();
    Follow();
  }
  int Run();

  // The table of keys: what dispatches them is what the help box shows.
  struct Key {
    int codes[3];
    const char* label;
    const char* help;
    int modes;
    int (ListSession::*run)(int key);
  };
  static const Key kKeys[];

 private:
  int Shown() const { return static_cast<int>(view_.rows.size()); }
  int Index(int row) const { return view_.rows[static_cast<size_t>(row)]; }
  FileRecord& Current() { return list_[Index(iCurrentRow)]; }
  bool SameAsRecords() const {
    if (Shown() != count_) return false;
    for (int i = 0; i < count_; ++i)
      if (view_.rows[static_cast<size_t>(i)] != i) return false;
    return true;
  }
  void Draw(int row, int windowRow, bool highlighted) { DrawListEntry(list_, Index(row), windowRow, mode_, highlighted); }
  void Follow() { preview_.Follow(list_, count_, Shown() ? Index(iCurrentRow) : -1); }
  void Repaint();
  void DrawBottomLine();
  void Rebuild(int keepIndex);
  void Widen(int left);
  void MoveTo(int target);
  const Key* Find(int key) const;
  void Help();

  int Escape(int key);
  int Down(int key);
  int Up(int key);
  int Page(int key);
  int Space(int key);
  int Return(int key);
  int GoUp(int key);
  int StartInput(int key);
  int Order(int key);
  int Hidden(int key);
  int MarkAllKey(int key);
  int InvertKey(int key);
  int PictureKey(int key);
  int HelpKey(int key);
  int Letter(int key);
  int Typed(int key);  // a key while the filter or a pattern is typed
  int EnterDirectory(const FileRecord& entry);
  void ReadDirectories();

  FileRecord* list_;
  int count_;
  int mode_;
  ListPreview preview_;
  BoxGeometry box_{};
  int colour_ = 11;
  ViewSettings settings_;
  ListView view_;
  int highlight_ = 0;       // the window row of the highlight
  char typing_ = 0;         // '/', '+' or '-' while the filter or a pattern is typed, else 0
  std::string typed_;
  bool bottomDrawn_ = false;
};

const ListSession::Key ListSession::kKeys[] = {
    {{kUp, 0, 0}, "Up", "the entry above", kAllModes, &ListSession::Up},
    {{kDown, 0, 0}, "Down", "the entry below", kAllModes, &ListSession::Down},
    {{kPgUp, kPgDn, 0}, "PgUp PgDn", "five entries up or down", kAllModes, &ListSession::Page},
    {{kHome, kEnd, 0}, "Home End", "the first or the last entry", kAllModes, &ListSession::Page},
    {{-1, 0, 0}, "a letter", "the next name that starts with it", kAllModes, &ListSession::Letter},
    {{kReturn, 0, 0}, "RETURN", "choose the highlighted file", 1 << 0, &ListSession::Return},
    {{kReturn, 0, 0}, "RETURN", "choose the highlighted archive", 1 << 1, &ListSession::Return},
    {{kReturn, 0, 0}, "RETURN", "enter the highlighted folder or drive", 1 << 2, &ListSession::Return},
    {{kReturn, 0, 0}, "RETURN", "start with the marked, or with the highlighted", kMarkModes, &ListSession::Return},
    {{kReturn, 0, 0}, "RETURN", "choose the highlighted entry", 1 << 6, &ListSession::Return},
    {{kSpace, 0, 0}, "SPACE", "mark or unmark, and go on", kSpaceModes, &ListSession::Space},
    {{kSpace, 0, 0}, "a click", "the entry clicked", 1 << 3, &ListSession::Space},
    {{'+', 0, 0}, "+", "mark the names that match a pattern", kMarkModes, &ListSession::StartInput},
    {{'-', 0, 0}, "-", "unmark the names that match a pattern", kMarkModes, &ListSession::StartInput},
    {{'*', 0, 0}, "*", "turn every mark over", kMarkModes, &ListSession::InvertKey},
    {{kCtrlA, 0, 0}, "Ctrl-A", "mark all", kMarkModes, &ListSession::MarkAllKey},
    {{'/', 0, 0}, "/", "filter: a part of the name, or a pattern", kAllModes, &ListSession::StartInput},
    {{'s', 0, 0}, "s", "order by name, size, date or type", kAllModes, &ListSession::Order},
    {{'.', 0, 0}, ".", "show or hide the hidden names", kFolderModes, &ListSession::Hidden},
    {{kLeft, kBackspace, kDelete}, "Left BACKSPACE", "the folder above", kUpModes, &ListSession::GoUp},
    {{kPreviewKey, 0, 0}, "F9", "pictures off or on", kPictureModes, &ListSession::PictureKey},
    {{'?', kF12, 0}, "? F12", "this help", kAllModes, &ListSession::HelpKey},
    {{kEsc, 0, 0}, "ESC", "clear the filter, or leave the list", kAllModes, &ListSession::Escape},
};

const ListSession::Key* ListSession::Find(int key) const {
  const Key* letter = nullptr;
  for (const Key& k : kKeys) {
    if (!(k.modes & ModeBit(mode_))) continue;
    for (int code : k.codes)
      if (code != 0 && code == key) return &k;
    if (k.codes[0] == -1) letter = &k;
  }
  return key > ' ' && key < 127 ? letter : nullptr;
}

int ListSession::Run() {
  for (;;) {
    int key = NextKey(preview_);
    if (key != kPreviewKey && preview_.Key(key)) continue;
    int result = kContinue;
    if (typing_)
      result = Typed(key);
    else if (const Key* k = Find(key))
      result = (this->*(k->run))(key);
    if (result != kContinue) return result;
    Follow();
  }
}

// Rows 8 to 12 drawn again for what the view shows now, and the bottom line.
void ListSession::Repaint() {
  int left = box_.left + 1, width = box_.right - box_.left - 1;
  int top = std::max(0, iCurrentRow - highlight_);
  for (int k = 0; k < kListRows; ++k) {
    Display(kListTopRow + k, left, std::string(static_cast<size_t>(width), ' '), 11, 0);
    if (top + k < Shown()) Draw(top + k, k, top + k == iCurrentRow);
  }
  if (Shown() == 0 && count_ > 0)  // an empty list says why
    Display(kListTopRow, left, FitText("Nothing matches.", static_cast<size_t>(width)), 14, 0);
  DrawBottomLine();
}

// The box's bottom line: the filter or the pattern being typed on its left, the counts, the marks
// and the order on its right, and between them the highlighted name where its row shows it
// shortened. A line with nothing to say is the frame, as drawn.
void ListSession::DrawBottomLine() {
  std::string left;
  if (typing_)
    left = std::string(1, typing_) + typed_ + "_";
  else if (!settings_.filter.empty())
    left = "/" + settings_.filter;
  std::string right;
  auto add = [&](const std::string& part) { right += (right.empty() ? "" : ", ") + part; };
  if (!settings_.filter.empty() || typing_ == '/') add(Grouped(view_.matched) + " of " + Grouped(view_.named));
  if (kMarkModes & ModeBit(mode_)) {
    MarkTotal marks = CountMarks(list_, count_);
    if (marks.count > 0) {
      add(Grouped(marks.count) + " marked, " + Grouped(marks.bytes) + " bytes");
    }
  }
  if (settings_.order != ListOrder::kName) add(OrderName(settings_.order));
  if (settings_.hidden && FolderMode(mode_)) add("hidden shown");
  std::string name;
  bool wide = FolderMode(mode_) && CurrentListShape(mode_).nameWidth > 12;
  if (wide && Shown() > 0) {
    std::string whole = RecordFileName(Current());
    if (FitName(whole, static_cast<size_t>(CurrentListShape(mode_).nameWidth)) != ShownName(whole)) name = whole;
  }
  if (left.empty() && right.empty() && name.empty() && !bottomDrawn_ && !wide) return;
  bottomDrawn_ = true;
  // A folder list's box too narrow for what its line says grows to the left, where the work area
  // is free; its rows stay where they are.
  int needed = static_cast<int>(TextColumns(left) + TextColumns(right)) + (left.empty() ? 0 : 3) + (right.empty() ? 0 : 3) + 2;
  if (FolderMode(mode_) && needed > box_.right - box_.left - 1 && box_.left > 2) {
    Widen(std::max(2, box_.right - 1 - needed));
    return;  // Widen draws the rows and this line again
  }
  int inner = box_.right - box_.left - 1;
  std::string line;
  for (int c = 0; c < inner; ++c) line += "\u2550";
  DisplayText(box_.bottom, box_.left + 1, line, colour_, 0);
  int leftEnd = box_.left + 1, rightStart = box_.right;
  if (!left.empty()) {
    std::string shown = Blanked(FitText(ShownName(left), static_cast<size_t>(std::max(inner / 2 - 3, 1))));
    leftEnd = DisplayText(box_.bottom, box_.left + 2, shown, 15, 0);
  }
  if (!right.empty()) {
    std::string shown = Blanked(FitText(right, static_cast<size_t>(std::max(inner - 4 - (leftEnd - box_.left - 1), 1))));
    rightStart = box_.right - 1 - static_cast<int>(TextColumns(shown));
    DisplayText(box_.bottom, rightStart, shown, colour_, 0);
  }
  int gap = rightStart - leftEnd - 2;
  if (!name.empty() && gap > 6) {
    std::string shown = Blanked(FitName(name, static_cast<size_t>(gap - 2)));
    DisplayText(box_.bottom, leftEnd + 1 + (gap - static_cast<int>(TextColumns(shown))) / 2, shown, colour_, 0);
  }
}

// The box drawn again from column `left`: the frame with its title and buttons, the headings'
// rows cleared where the old frame stood, and the rows.
void ListSession::Widen(int left) {
  int oldLeft = box_.left;
  box_.left = left;
  const char* title = mode_ == kDirectories ? "DIRECTORIES" : mode_ == kChooseArchive ? "ARCHIVE FILES" : "GRAPHIC FILES";
  DrawBox(colour_, box_.top, box_.left, box_.bottom, box_.right, title);
  if (iMouse) AddButton(box_.top, box_.left, box_.bottom, box_.right, colour_);
  for (int r = box_.top + 1; r < kListTopRow; ++r) Display(r, left + 1, std::string(static_cast<size_t>(oldLeft - left), ' '), colour_, 0);
  ListShape shape = CurrentListShape(mode_);
  shape.box = box_;
  SetListShape(mode_, shape);
  Repaint();
}

// The view made again (a filter typed, another order, the hidden names): the highlight stays on
// record `keepIndex` where it is still shown, else it goes to the first row.
void ListSession::Rebuild(int keepIndex) {
  int oldTop = iCurrentRow - highlight_;
  view_.Build(list_, count_, settings_);
  int row = keepIndex >= 0 ? view_.RowOf(keepIndex) : -1;
  iCurrentRow = std::max(row, 0);
  // The window stays where it was if the highlight is in it, else the highlight is its last row;
  // it never ends in blank rows that entries above it could fill.
  int top = iCurrentRow >= oldTop && iCurrentRow < oldTop + kListRows ? oldTop
                                                                       : std::max(0, iCurrentRow - kListRows + 1);
  top = std::max(0, std::min(top, Shown() - kListRows));
  highlight_ = iCurrentRow - top;
  if (iMouse) iScrollCount = top;
  Repaint();
}

// A jump (PgUp, PgDn, Home, End, a letter) makes row `target` current; the window of rows scrolls
// as little as it must to show it.
void ListSession::MoveTo(int target) {
  if (Shown() == 0) return;
  target = std::clamp(target, 0, Shown() - 1);
  if (target == iCurrentRow) return;
  int top = iCurrentRow - highlight_, newTop = top;
  if (target < top) newTop = target;
  if (target >= top + kListRows) newTop = target - kListRows + 1;
  if (newTop == top) {
    Draw(iCurrentRow, highlight_, false);
  } else {
    for (int k = 0; k < kListRows && newTop + k < Shown(); ++k) Draw(newTop + k, k, newTop + k == target);
    if (iMouse) iScrollCount = newTop;
  }
  iCurrentRow = target;
  highlight_ = target - newTop;
  Draw(iCurrentRow, highlight_, true);
  DrawBottomLine();
}

int ListSession::Down(int) {
  if (iCurrentRow >= Shown() - 1) return kContinue;
  if (highlight_ == kListRows - 1) {
    if (iMouse) ++iScrollCount;
    for (int k = 0; k < kListRows - 1; ++k) Draw(iCurrentRow - 3 + k, k, false);
    ++iCurrentRow;
    Draw(iCurrentRow, kListRows - 1, true);
  } else {
    Draw(iCurrentRow, highlight_, false);
    ++highlight_;
    ++iCurrentRow;
    Draw(iCurrentRow, highlight_, true);
  }
  DrawBottomLine();
  return kContinue;
}

int ListSession::Up(int) {
  if (iCurrentRow <= 0) return kContinue;
  if (highlight_ == 0) {
    if (iMouse) --iScrollCount;
    for (int k = 0; k < kListRows; ++k)
      if (iCurrentRow - 1 + k < Shown()) Draw(iCurrentRow - 1 + k, k, false);
    --iCurrentRow;
    Draw(iCurrentRow, 0, true);
  } else {
    Draw(iCurrentRow, highlight_, false);
    --highlight_;
    --iCurrentRow;
    Draw(iCurrentRow, highlight_, true);
  }
  DrawBottomLine();
  return kContinue;
}

int ListSession::Page(int key) {
  if (key == kPgDn) MoveTo(iCurrentRow + kListRows);
  if (key == kPgUp) MoveTo(iCurrentRow - kListRows);
  if (key == kHome) MoveTo(0);
  if (key == kEnd) MoveTo(Shown() - 1);
  return kContinue;
}

int ListSession::Letter(int key) {
  for (int step = 1; step <= Shown(); ++step) {
    int row = (iCurrentRow + step) % Shown();
    std::string name = RecordFileName(list_[Index(row)]);
    if (!name.empty() && std::tolower(static_cast<unsigned char>(name[0])) == std::tolower(key)) {
      MoveTo(row);
      break;
    }
  }
  return kContinue;
}

int ListSession::Escape(int) {
  if (!settings_.filter.empty()) {  // a filter kept: ESC brings the whole list back first
    int keep = Shown() ? Index(iCurrentRow) : -1;
    settings_.filter.clear();
    Rebuild(keep);
    return kContinue;
  }
  WipeScreen();
  return 27;
}

int ListSession::Space(int) {
  if (Shown() == 0) {
    iClick = 0;
    return kContinue;
  }
  bool clicked = iMouse && iClick;
  if (clicked) {
    // The clicked entry becomes current; a click below the last entry takes the last one.
    Draw(iCurrentRow, highlight_, false);
    iCurrentRow = std::min(iMouseRow - kListTopRow + iScrollCount, Shown() - 1);
    highlight_ = iCurrentRow - iScrollCount;
    Draw(iCurrentRow, highlight_, true);
  }
  iClick = 0;
  if (mode_ == kLookAtArchive) return kContinue;  // the look-only list only moves to the click
  FileRecord& r = Current();
  r.cMark = r.cMark ? 0 : 1;
  Draw(iCurrentRow, highlight_, true);
  // The keyboard's SPACE goes on to the next entry, so that a run of them marks a run of files.
  if (!clicked && iCurrentRow < Shown() - 1) return Down(kDown);
  DrawBottomLine();
  return kContinue;
}

int ListSession::Return(int) {
  if (Shown() == 0) {  // nothing to choose: an empty list ignores RETURN
    iClick = 0;
    return kContinue;
  }
  if (iMouse && iClick) {
    iCurrentRow = std::min(iMouseRow - kListTopRow + iScrollCount, Shown() - 1);
    highlight_ = iCurrentRow - iScrollCount;
    iClick = 0;
    iScrollCount = 0;
  }
  switch (mode_) {
    case kChooseGraphic:
      ChooseGraphicFile(Current());
      return 13;
    case kChooseArchive:
      if (!ChooseArchive(Current())) {
        WipeScreen();
        return 27;
      }
      return 13;
    case kDirectories:
      return EnterDirectory(Current());
    case kMarkFiles:
    case kMarkEntries:
      // Nothing marked: the highlighted entry is meant.
      if (CountMarks(list_, count_).count == 0) Current().cMark = 1;
      WipeScreen();
      return 13;
    case kChooseEntry:
      WipeScreen();
      iChoice = Index(iCurrentRow);
      return 13;
    default:  // kLookAtArchive: only ESC leaves the look-only list
      return kContinue;
  }
}

// The chooser's box and list drawn again for the current directory.
void ListSession::ReadDirectories() {
  WipeScreen();
  PrepareDir(settings_.hidden);
  list_ = GraphicFiles.data();  // the list may have grown into new memory
  count_ = std::max(iNumberOfGraphicFiles, 0);
  box_ = CurrentListShape(kDirectories).box;
  bottomDrawn_ = false;
  view_.Forget();
}

// Enters a directory of the chooser and lists it, the highlight on the folder left when it went up.
int ListSession::EnterDirectory(const FileRecord& entry) {
  std::string name = RecordFileName(entry);
  std::string here = platform::WorkingDirectory();
  std::string cameFrom;
  if (name == "..") {
    size_t slash = here.rfind('/');
    cameFrom = slash == std::string::npos ? std::string() : here.substr(slash + 1);
  }
  if (EnterEntry(entry)) {
    SetCwdFromWorkingDirectory();
    DisplayCwd();
  } else {
    cameFrom.clear();
  }
  settings_.filter.clear();
  ReadDirectories();
  view_.Build(list_, count_, settings_);
  iCurrentRow = highlight_ = 0;
  iScrollCount = 0;
  int keep = -1;
  for (int i = 0; i < count_ && !cameFrom.empty(); ++i)
    if (RecordFileName(list_[i]) == cameFrom) keep = i;
  if (!SameAsRecords() || keep > 0) Rebuild(keep);
  return kContinue;
}

int ListSession::GoUp(int) {
  if (AtDriveRoot()) return kContinue;
  FileRecord up;
  SetRecordName(up, "..");
  if (mode_ == kDirectories) return EnterDirectory(up);
  // A folder list goes up and is made again there (GetFiles).
  if (!EnterEntry(up)) return kContinue;
  SetCwdFromWorkingDirectory();
  DisplayCwd();
  WipeScreen();
  return kReopenList;
}

int ListSession::StartInput(int key) {
  typing_ = static_cast<char>(key);
  typed_ = key == '/' ? settings_.filter : std::string();
  DrawBottomLine();
  return kContinue;
}

int ListSession::Typed(int key) {
  int keep = Shown() ? Index(iCurrentRow) : -1;
  if (key == kBackspace || key == kDelete) {
    if (typed_.empty()) {
      typing_ = 0;
    } else {
      // One character off the end, a whole UTF-8 one.
      size_t cut = typed_.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(typed_[cut]) & 0xC0) == 0x80) --cut;
      typed_.resize(cut);
    }
  } else if (key == kEsc) {
    if (typing_ == '/') settings_.filter.clear();
    typing_ = 0;
  } else if (key == kReturn) {
    if (typing_ == '+' || typing_ == '-') {
      MarkMatching(list_, view_, typed_, typing_ == '+');
      if (iMouse) iClick = 0;
    }
    typing_ = 0;
  } else if (TypedCharacter(key)) {
    typed_ += key < 128 ? std::string(1, static_cast<char>(key)) : platform::Cp437ToUtf8(static_cast<uint8_t>(key));
  } else {
    // Any other key ends the typing, the filter kept, and does what it does in the list.
    typing_ = 0;
    Rebuild(keep);
    if (const Key* k = Find(key)) return (this->*(k->run))(key);
    return kContinue;
  }
  if (typing_ == '/') settings_.filter = typed_;
  Rebuild(keep);
  return kContinue;
}

int ListSession::Order(int) {
  int keep = Shown() ? Index(iCurrentRow) : -1;
  settings_.order = gOrder = NextOrder(settings_.order);
  Rebuild(keep);
  return kContinue;
}

int ListSession::Hidden(int) {
  settings_.hidden = gHidden = !settings_.hidden;
  if (mode_ == kDirectories) {
    int keep = Shown() ? Index(iCurrentRow) : -1;
    std::string name = keep >= 0 ? RecordFileName(list_[keep]) : std::string();
    ReadDirectories();
    keep = -1;
    for (int i = 0; i < count_; ++i)
      if (RecordFileName(list_[i]) == name) keep = i;
    Rebuild(keep);
    return kContinue;
  }
  if (mode_ == kChooseGraphic || mode_ == kMarkFiles || mode_ == kChooseArchive) {  // read again, with them or without
    WipeScreen();
    return kReopenList;
  }
  Rebuild(Shown() ? Index(iCurrentRow) : -1);
  return kContinue;
}

int ListSession::MarkAllKey(int) {
  MarkAll(list_, view_);
  Rebuild(Shown() ? Index(iCurrentRow) : -1);
  return kContinue;
}

int ListSession::InvertKey(int) {
  InvertMarks(list_, view_);
  Rebuild(Shown() ? Index(iCurrentRow) : -1);
  return kContinue;
}

int ListSession::PictureKey(int key) {
  preview_.Key(key);
  return kContinue;
}

int ListSession::HelpKey(int) {
  Help();
  return kContinue;
}

// A box over the screen with every key of this list, from the table that dispatches them; any
// key or click closes it and the screen is as it was.
void ListSession::Help() {
  std::vector<const Key*> keys;
  for (const Key& k : kKeys)
    if (k.modes & ModeBit(mode_)) keys.push_back(&k);
  preview_.Key(kEsc);  // the picture goes while the box stands
  SaveScreen();
  int rows = static_cast<int>(keys.size());
  int top = std::max(1, (platform::kRows - rows - 2) / 2 + 1), left = 8, right = 73;
  int bottom = top + rows + 1;
  for (int r = top; r <= bottom; ++r) Display(r, left, std::string(static_cast<size_t>(right - left + 1), ' '), 15, 0);
  DrawBox(14, top, left, bottom, right, "KEYS OF THIS LIST");
  for (int i = 0; i < rows; ++i) {
    Display(top + 1 + i, left + 2, keys[static_cast<size_t>(i)]->label, 14, 0);
    Display(top + 1 + i, left + 18, FitText(keys[static_cast<size_t>(i)]->help, static_cast<size_t>(right - left - 19)), 11, 0);
  }
  int screen = iScreen;
  WaitForKeyOrClick();
  iScreen = static_cast<int16_t>(screen);
  iClick = 0;
  RestoreScreen();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ListKeys(int mode) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const ListSession::Key& k : ListSession::kKeys)
    if (k.modes & ModeBit(mode)) keys.emplace_back(k.label, k.help);
  return keys;
}

int ProcessList(FileRecord* list, int count, int mode) {
  // A folder list drawn wider than the layout's box is that wide only while it is up.
  struct ShapeReset {
    ~ShapeReset() { ResetListShapes(); }
  } shapeReset;
  ListSession session(list, count, mode);
  return session.Run();
}

bool HiddenNamesShown() { return gHidden; }
void ResetListSettings() {
  gOrder = ListOrder::kName;
  gHidden = false;
}

int ChangeDir() {
  PrepareDir(HiddenNamesShown());
  return ProcessList(GraphicFiles.data(), iNumberOfGraphicFiles, kDirectories);
}

}  // namespace velk
