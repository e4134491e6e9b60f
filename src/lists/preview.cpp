#include "lists/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/codec_table.h"
#include "lists/names.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/format.h"
#include "ui/screen.h"

namespace velk {
namespace {

// The smallest preview worth drawing, and the largest (a block picture's bytes grow with it).
constexpr int kMinColumns = 12, kMinRows = 4;
constexpr int kMaxColumns = 100, kMaxRows = 40;
// Pixel graphics are sent at most this large; the terminal scales them to the cells.
constexpr int kMaxPixelWidth = 1024, kMaxPixelHeight = 768;

constexpr char kHelpText[] = "F9 turns pictures off/on";

bool gPreviewsOn = true;

// How much of a 4:3 picture an area holds, in pixels of 8 x 16 cells: the measure by which the
// free areas are compared.
int64_t Room(const PreviewArea& a) {
  if (a.Empty()) return 0;
  // The last row is left to the caption, so an area of 23 x 9 cells counts as a box of 184 x 128
  // pixels.
  int w, h;
  kit::FitInto(4, 3, a.columns * 8, (a.rows - 1) * 16, &w, &h);
  return int64_t{w} * h;
}

// The first of `forms` that fits in `width`, else the last one cut to it.
std::string Fit(std::initializer_list<std::string> forms, int width) {
  for (const std::string& f : forms)
    if (static_cast<int>(f.size()) <= width) return f;
  std::string last = *(forms.end() - 1);
  // A negative width is taken as 0, since the cast to size_t would turn it into a huge length.
  if (static_cast<int>(last.size()) > width) last.resize(static_cast<size_t>(std::max(width, 0)));
  return last;
}

platform::Console& Console() { return platform::GetConsole(); }

// Writes the key's help text on the first help row (1 to 4, from column 50) that is blank; false
// when none is.
bool ShowHelpText() {
  const platform::CellBuffer& screen = Console().screen;
  for (int row = 1; row <= 4; ++row) {
    bool blank = true;
    // Looks at the row up to the screen's right edge, so one character anywhere from column 50 on
    // rules the row out.
    for (int column = 50; column <= platform::kColumns && blank; ++column)
      blank = screen.At(row, column).ch == ' ';
    if (blank) {
      Display(row, 50, kHelpText, 11, 0);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ModeHasPreview(int mode) { return mode == 0 || mode == 31 || ArchiveMode(mode); }
bool ArchiveMode(int mode) { return mode == 30 || mode == 32 || mode == 34; }

PreviewArea FindPreviewArea(int mode, int columns, int rows) {
  PreviewArea best;
  auto consider = [&](PreviewArea a) {
    a.columns = std::min(a.columns, kMaxColumns);
    a.rows = std::min(a.rows, kMaxRows);
    if (a.columns < kMinColumns || a.rows < kMinRows) return;
    if (Room(a) > Room(best)) best = a;
  };
  const int screenColumns = platform::kColumns, screenRows = platform::kRows;
  // Beside the file lists (their box ends at column 56): columns 58 to 80 of rows 5 to 13, also on
  // a terminal of 24 rows, which leaves out a row of the screen outside them.
  if ((mode == 0 || mode == 31) && columns >= screenColumns && rows >= screenRows - 1) consider({5, 58, 23, 9, true});
  // Right of the screen, a column apart; the terminal's last row stays free, so that nothing drawn
  // in it can scroll the terminal.
  if (columns > screenColumns + 1) consider({1, screenColumns + 2, columns - screenColumns - 1, rows - 1});
  // Below the screen.
  if (rows > screenRows + 1) consider({screenRows + 1, 1, columns, rows - screenRows - 1});
  return best;
}

std::string PictureCaption(const kit::FileInfo& info, const FileRecord* entry, int width, bool cutShort) {
  std::string size = Format("%d x %d, %d bit", info.width, info.length, info.bpp);
  std::string tight = Format("%dx%d %d bit", info.width, info.length, info.bpp);
  if (cutShort) return Fit({size + ", cut short", tight + " cut short", "cut short"}, width);
  if (!entry) return Fit({size, tight}, width);
  int saved = entry->lOldSize > 0
                  ? static_cast<int>(std::lround(100.0 - 100.0 * entry->lNewSize / entry->lOldSize))
                  : 0;
  return Fit({Format("%s, saved %d%%", size.c_str(), saved), Format("%s saved %d%%", tight.c_str(), saved),
              Format("%s -%d%%", tight.c_str(), saved), tight},
             width);
}

std::string FailureCaption(const PreviewResult& result, int width) {
  const kit::FileInfo& info = result.thumbnail.info;
  // The width is above 0 only if the header could be read; otherwise the caption goes without
  // dimensions.
  std::string size = info.width > 0 ? Format("%d x %d: ", info.width, info.length) : std::string();
  std::string tight = info.width > 0 ? Format("%dx%d: ", info.width, info.length) : std::string();
  switch (result.outcome) {
    case PreviewOutcome::kCannotRead:
      return Fit({"can't read the file"}, width);
    case PreviewOutcome::kDamagedEntry:
      return Fit({"damaged entry, not shown", "damaged entry"}, width);
    case PreviewOutcome::kTooLarge:
      return Fit({size + "too large to show", tight + "too large to show", tight + "too large", "too large to show"}, width);
    // Also reached by a kPicture result whose thumbnail has no pixels, as Show sends it here.
    default:
      return Fit({size + "damaged picture", tight + "damaged picture", size + "damaged", "damaged picture"}, width);
  }
}

std::string NoColourCaption(int width) {
  return Fit({"No pictures: this terminal has no colours", "no colours: no pictures", "no colours"}, width);
}

bool PreviewsOn() { return gPreviewsOn; }
void SetPreviewsOn(bool on) { gPreviewsOn = on; }

ListPreview::ListPreview(const FileRecord* list, int count, int mode) : mode_(mode), list_(list), count_(count) {
  if (!ModeHasPreview(mode) || !Console().OverlayProtocol(&protocol_)) return;
  const char* v = std::getenv("VELK_PREVIEW");
  if (v && std::strcmp(v, "0") == 0) return;
  colours_ = Console().OverlayColours();
  capable_ = true;
  epoch_ = Console().OverlayEpoch();
  worker_ = std::make_unique<PreviewWorker>(GetPreviewCache());
  current_ = -1;
  LayOut();
}

void ListPreview::LayOut() {
  int cellWidth, cellHeight;
  Console().TerminalSize(&terminalColumns_, &terminalRows_, &cellWidth, &cellHeight);
  area_ = FindPreviewArea(mode_, terminalColumns_, terminalRows_);
  // Where the help rows are full (the archive lists), the caption names the key.
  if (!area_.Empty() && !helpShown_ && colours_ != platform::ColourDepth::kNone) {
    keyInCaption_ = !ShowHelpText();
    helpShown_ = true;
  }
  wanted_.clear();
  Follow(list_, count_, current_ < 0 ? 0 : current_);
}

// The members go after this; worker_ is declared last and so destroyed first, which joins its
// thread.
ListPreview::~ListPreview() { Hide(); }

void ListPreview::Follow(const FileRecord* list, int count, int current) {
  if (list == list_ && count == count_ && current == current_ && !wanted_.empty()) return;  // not moved
  list_ = list;
  count_ = count;
  current_ = current;
  if (!capable_) return;
  Hide();
  wanted_.clear();
  if (!area_.Empty() && colours_ == platform::ColourDepth::kNone) {
    // No colours: the hint alone, once, whatever the highlight is on.
    PreviewResult hint;
    hint.outcome = PreviewOutcome::kCannotRead;
    Show(hint);
    wanted_ = "no colours";
    return;
  }
  if (!PreviewsOn() || area_.Empty() || current < 0 || current >= count) {
    if (worker_) worker_->Cancel();
    return;
  }
  Request();
}

void ListPreview::Request() {
  const FileRecord& r = list_[current_];
  PreviewJob job;
  int columns, rows, cellWidth, cellHeight;
  Console().TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  if (protocol_ == platform::GraphicsProtocol::kBlocks) {
    job.maxWidth = area_.columns;
    job.maxHeight = 2 * (area_.rows - 1);
  } else {
    job.maxWidth = std::min(area_.columns * cellWidth, kMaxPixelWidth);
    job.maxHeight = std::min((area_.rows - 1) * cellHeight, kMaxPixelHeight);
  }
  if (ArchiveMode(mode_)) {
    job.type = kit::FileTypeOf(r.szName);
    job.entry = true;
    job.record = r;
    job.path = szChosenArchiveFile;
    job.key = Format("%s#%ld:%ld:%ld:", szChosenArchiveFile, static_cast<long>(r.lOffset), static_cast<long>(r.lNewSize),
                     static_cast<long>(r.lOldSize)) + r.szName;
  } else {
    std::string name = RecordFileName(r);
    job.type = kit::FileTypeOf(name);
    std::string here = platform::WorkingDirectory();
    job.path = (here == "/" ? "" : here) + "/" + name;
    job.key = job.path + Format("#%ld", static_cast<long>(GetFsize(job.path.c_str())));
  }
  job.key += Format("@%dx%d", job.maxWidth, job.maxHeight);
  wanted_ = job.key;
  if (auto hit = GetPreviewCache().Find(job.key)) {
    worker_->Cancel();
    Show(*hit);
    return;
  }
  worker_->Request(job);
}

bool ListPreview::Key(int key) {
  if (!capable_) return false;
  if (key == kPreviewKey) {
    SetPreviewsOn(!PreviewsOn());
    // Forces Follow through for the unchanged entry: it hides the picture when the switch is now
    // off and requests it when on.
    wanted_.clear();
    Follow(list_, count_, current_);
    return true;
  }
  if (key == 13 || key == 27) {
    Hide();
    // Keeps Idle from putting the picture back, and lets a later Follow on the same entry ask
    // again if the list stays open. The result stays false, so the caller still handles the key.
    wanted_.clear();
    worker_->Cancel();
  }
  return false;
}

void ListPreview::Idle() {
  if (!capable_) return;
  int epoch = Console().OverlayEpoch();
  int columns, rows, cellWidth, cellHeight;
  Console().TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  if (epoch != epoch_ || columns != terminalColumns_ || rows != terminalRows_) {
    // The terminal was resized or came back from a stop: the picture is gone, and there may be
    // room for one now where there was none; lay it out anew.
    epoch_ = epoch;
    shown_ = false;
    LayOut();
    return;
  }
  if (shown_ || wanted_.empty()) return;
  if (auto hit = GetPreviewCache().Find(wanted_)) Show(*hit);
}

void ListPreview::Show(const PreviewResult& result) {
  platform::Overlay o;
  o.row = area_.row;
  o.column = area_.column;
  o.columns = area_.columns;
  o.protocol = protocol_;
  o.colours = colours_;
  o.onScreen = area_.onScreen;
  const kit::Thumbnail& t = result.thumbnail;
  if (result.outcome == PreviewOutcome::kPicture && t.width > 0 && t.height > 0) {
    int columns, rows, cellWidth, cellHeight;
    Console().TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
    int pictureRows = protocol_ == platform::GraphicsProtocol::kBlocks
                          ? (t.height + 1) / 2
                          : (t.height + cellHeight - 1) / std::max(cellHeight, 1);
    o.rows = std::min(pictureRows, area_.rows - 1) + 1;
    o.width = t.width;
    o.height = t.height;
    o.rgb = t.rgb;
    o.caption = PictureCaption(t.info, ArchiveMode(mode_) ? &list_[current_] : nullptr, area_.columns, t.cutShort);
  } else {
    o.rows = 1;
    o.caption = colours_ == platform::ColourDepth::kNone ? NoColourCaption(area_.columns)
                                                         : FailureCaption(result, area_.columns);
  }
  if (keyInCaption_ && static_cast<int>(o.caption.size() + 14) <= area_.columns) o.caption += "   F9 hides it";
  Console().ShowOverlay(o);
  shown_ = true;
}

void ListPreview::Hide() {
  if (!shown_) return;
  Console().HideOverlay();
  shown_ = false;
}

}  // namespace velk
