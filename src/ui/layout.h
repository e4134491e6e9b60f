// The screens' geometry as data: where each screen's buttons, labels and list boxes stand, and
// which key a click on them stands for. The screens draw from these tables and MouseKey maps
// clicks from the same tables, so a button and its click spot cannot drift apart.
//
//   for (const MainButton& b : MainButtons()) if (b.group == MainGroup::kConvert) DrawMainButton(b, label);
//   int key = ClickToKey(iScreen, row, column);   // ui/keys.h, built on these tables
#pragma once

#include <span>

namespace velk {

// A frame's corners, rows and columns counted from 1.
struct BoxGeometry {
  int top, left, bottom, right;
};

// A list box's window: five rows from row 8.
constexpr int kListTopRow = 8;  // window rows 8 to 12
constexpr int kListRows = 5;

// The list modes of the picker (ProcessList, ListArchive, GetFiles): what the list holds and what
// RETURN, SPACEBAR and a click on a row do.
enum ListMode : int {
  kChooseGraphic = 0,   // GraphicFiles: choose the current graphic file
  kChooseArchive = 1,   // ArchiveFiles: choose the current archive
  kDirectories = 2,     // GraphicFiles as the directory chooser fills it: enter one
  kLookAtArchive = 30,  // CurrentArchive: look only
  kMarkFiles = 31,      // GraphicFiles: mark files to add
  kMarkEntries = 32,    // CurrentArchive: mark entries
  kChooseEntry = 34,    // CurrentArchive: choose one entry (iChoice)
};

// The groups of the main screen's button board, drawn in this order with their frames' joints.
enum class MainGroup { kArchiving, kViewing, kQuit, kConvert, kPrint, kGifComments };

// One button of the main screen's button board: its filled box, where its label stands, and its
// click spot. The label itself is the command's (commands/main_commands.h).
struct MainButton {
  int key;                         // the key a click on the spot stands for
  int spotTop, spotBottom;         // the click spot's rows ...
  int spotLeft, spotRight;         // ... and columns, inclusive
  MainGroup group;
  BoxGeometry box;                 // the filled box (drawn in white, filled in `fill`)
  int fill;
  int labelRow, labelColumn;       // the label, in `labelColour` on the fill colour
  const char* title;               // on the box's top frame line
  int labelColour = 15;
};

// The button board in drawing order: later boxes share and overwrite the frame lines of earlier
// ones. The PRINT button's label is read downwards and drawn by the main screen itself; the GIF
// comments button is drawn only while the current graphic file is a GIF, but its spot is always
// there.
std::span<const MainButton> MainButtons();
const MainButton* MainButtonFor(int key);  // nullptr for a key without a button
const MainButton* MainButtonAt(int row, int column);  // whose click spot holds the cell, or nullptr

// The button's box and `label` (not the PRINT label, which runs down the box).
void DrawMainButton(const MainButton& button, const char* label);

// The list boxes. Each has the close button at (top, left + 2), the up arrow at row
// (top + bottom) / 2 - 1 and the down arrow below it on the right frame line (AddButton), the
// five list rows from row 8 between the frame lines, and for the marking lists the OK button.
constexpr BoxGeometry kDirectoryBox{7, 33, 13, 50};
constexpr BoxGeometry kFileListBox{5, 27, 13, 56};
constexpr BoxGeometry kContentsBox{5, 2, 13, 75};
constexpr int kOkRow = 3, kOkLeft = 60, kOkRight = 65;  // "   OK   " is drawn from column 60

}  // namespace velk
