// The preview beside a list: the picture of the highlighted file (or archive entry) drawn in the
// part of the terminal the list leaves free, with a caption of its size and depth, following the
// highlight as it moves.
//
// Where: the free columns right of the file lists within the 80x25 screen, or, on a larger
// terminal, the part right of or below the 80x25 corner, whichever holds the larger picture;
// nothing when neither is large enough. The picture never covers the list or any other text of
// the screen, and the screen's cells are left as they are (the picture is the console's overlay).
// How: the terminal's graphics, or half blocks in true colour, or libchafa's blocks in 256, 16 or 8
// colours; a terminal without colours gets a one-line hint instead. When: decoded on a worker
// thread at reduced size; moving the highlight never waits for it; recent thumbnails are kept.
// A list opened on a terminal too small for a preview gets one as soon as the terminal grows.
//
// The switch: on where the console can draw it, unless VELK_PREVIEW=0 (then not at all); F9 in a
// list turns it off and on for the rest of the run (the help line names the key).
#pragma once

#include <memory>
#include <string>

#include "kit/thumbnail.h"
#include "lists/preview_worker.h"
#include "platform/overlay.h"
#include "state/globals.h"

namespace velk {

constexpr int kPreviewKey = 367;  // F9

// A part of the terminal in cells (1-based); the last row is the caption's. Empty: no room.
struct PreviewArea {
  int row = 0, column = 0, columns = 0, rows = 0;
  bool onScreen = false;  // cells of the 80x25 screen (beside a list), not beyond it
  bool Empty() const { return columns <= 0 || rows <= 0; }
};

// True for the list modes whose entries are pictures: graphic files (0, 31) and archive entries
// (30, 32, 34).
bool ModeHasPreview(int mode);
bool ArchiveMode(int mode);

// Where the preview of a list of `mode` goes on a terminal of `columns` x `rows` cells.
PreviewArea FindPreviewArea(int mode, int columns, int rows);

// The caption of a picture: "1920 x 1080, 24 bit", and for an archive entry its saving; shorter
// forms where `width` is too narrow for that.
// A file cut short says so in place of the saving.
std::string PictureCaption(const kit::FileInfo& info, const FileRecord* entry, int width, bool cutShort = false);
// The caption when there is no picture to show.
std::string FailureCaption(const PreviewResult& result, int width);
// The hint shown in place of pictures on a terminal without colours.
std::string NoColourCaption(int width);

// Whether previews are on for the run (F9 switches).
bool PreviewsOn();
void SetPreviewsOn(bool on);

class ListPreview {
 public:
  // A preview for the list in `mode` of `list`, on the highlighted entry 0 (none for a mode without
  // pictures, or where the console cannot draw one). Writes the key's help text when the help
  // rows have room for it.
  ListPreview(const FileRecord* list, int count, int mode);
  // Removes the picture.
  ~ListPreview();
  ListPreview(const ListPreview&) = delete;
  ListPreview& operator=(const ListPreview&) = delete;

  // The highlight is on entry `current` of `list` now.
  void Follow(const FileRecord* list, int count, int current);
  // Takes F9 (true); RETURN and ESC remove the picture first, as the list may be closing.
  bool Key(int key);
  // Between polls of the keyboard: shows a thumbnail that has become ready, and lays the preview
  // out again after a resize or a stop.
  void Idle();

 private:
  void Request();
  void Show(const PreviewResult& result);
  void Hide();
  // Lays the preview out for the terminal's present size and shows the highlighted entry again.
  void LayOut();

  int mode_ = 0;
  bool capable_ = false;
  platform::GraphicsProtocol protocol_ = platform::GraphicsProtocol::kBlocks;
  platform::ColourDepth colours_ = platform::ColourDepth::kTrue;
  int terminalColumns_ = 0, terminalRows_ = 0;  // the size the area was found for
  bool helpShown_ = false;
  const FileRecord* list_ = nullptr;
  int count_ = 0, current_ = 0;
  int epoch_ = 0;
  PreviewArea area_;
  std::string wanted_;  // key of the job the highlight wants
  bool shown_ = false;
  bool keyInCaption_ = false;
  std::unique_ptr<PreviewWorker> worker_;
};

}  // namespace velk
