#include "ui/keys.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/layout.h"

namespace velk {
namespace {

// A spot of a screen that a left click turns into a key; rows and columns are inclusive ranges.
// A click on a list row also sets iClick.
struct Spot {
  int firstRow, lastRow;
  int firstColumn, lastColumn;
  int key;
  bool listRow = false;
};

using Spots = std::vector<Spot>;

// The main screen: the spots of the button board's table.
Spots MainScreenSpots() {
  Spots spots;
  for (const MainButton& b : MainButtons()) spots.push_back({b.spotTop, b.spotBottom, b.spotLeft, b.spotRight, b.key});
  return spots;
}

// A list box: the OK button (marking lists), the close button, the arrows on the right frame line
// (the up arrow's spot reaches up to the first list row), and the five list rows, which give
// `rowKey` and set iClick.
Spots ListSpots(const BoxGeometry& box, bool ok, int rowKey) {
  const int up = (box.top + box.bottom) / 2 - 1;
  Spots spots;
  if (ok) spots.push_back({kOkRow, kOkRow, kOkLeft, kOkRight, kReturn});
  spots.push_back({box.top, box.top, box.left + 2, box.left + 2, kEsc});
  spots.push_back({std::min(kListTopRow, up), up, box.right, box.right, kUp});
  spots.push_back({up + 1, up + 1, box.right, box.right, kDown});
  spots.push_back({kListTopRow, kListTopRow + kListRows - 1, box.left + 1, box.right - 1, rowKey, true});
  return spots;
}

struct ScreenSpots {
  int screen;
  Spots spots;
};

const std::vector<ScreenSpots>& Screens() {
  static const std::vector<ScreenSpots> screens = [] {
    const Spots anywhere = {{1, platform::kRows, 1, platform::kColumns, kEsc}};
    const Spots fileChoice = ListSpots(kFileListBox, false, kReturn);
    const Spots entriesToMark = ListSpots(kContentsBox, true, kSpace);  // F5, F7, F8
    return std::vector<ScreenSpots>{
        {0, MainScreenSpots()},
        {-1, anywhere},  // a message box, the GIF comments and viewing: anywhere is ESC
        {kAltS, anywhere},
        {kAltV, anywhere},
        {kF1, ListSpots(kDirectoryBox, false, kReturn)},
        {kF2, fileChoice},
        {kF3, fileChoice},
        {kF6, ListSpots(kFileListBox, true, kSpace)},
        {kF4, ListSpots(kContentsBox, false, kSpace)},  // looking only
        {kF5, entriesToMark},
        {kF7, entriesToMark},
        {kF8, entriesToMark},
        {kAltD, ListSpots(kContentsBox, false, kReturn)},  // one entry is chosen
    };
  }();
  return screens;
}

}  // namespace

int GetKey() { return platform::GetConsole().ReadKey(); }

void CheckForMouse(int16_t* mouse) {
  auto& console = platform::GetConsole();
  // Function 0 resets the driver: its cursor is hidden until the first show.
  bool present = console.MousePresent();
  console.mouseShowCount = -1;
  console.SetMouseCursorVisible(false);
  *mouse = present ? 1 : 0;
}

int ReadMouse() {
  auto& console = platform::GetConsole();
  platform::MouseState s = console.QueryMouse();
  if (s.buttons != 1) return 0;
  iMouseRow = static_cast<int16_t>(s.y / 8 + 1);
  iMouseColumn = static_cast<int16_t>(s.x / 8 + 1);
  while (console.QueryMouse().buttons != 0) {
  }
  return 1;
}

std::optional<BoxGeometry> gShownFileBox, gShownDirectoryBox;

void SetShownListBox(const BoxGeometry& box) {
  bool directories = box.top == kDirectoryBox.top;
  (directories ? gShownDirectoryBox : gShownFileBox) = box;
}

void ClearShownListBox() { gShownFileBox.reset(), gShownDirectoryBox.reset(); }

int ClickToKey(int screen, int row, int column) {
  // A folder list drawn wider than the layout's box has the spots of its own frame.
  Spots shown;
  if (screen == kF1 && gShownDirectoryBox) shown = ListSpots(*gShownDirectoryBox, false, kReturn);
  if ((screen == kF2 || screen == kF3) && gShownFileBox) shown = ListSpots(*gShownFileBox, false, kReturn);
  if (screen == kF6 && gShownFileBox) shown = ListSpots(*gShownFileBox, true, kSpace);
  for (const ScreenSpots& table : Screens()) {
    if (table.screen != screen) continue;
    for (const Spot& s : shown.empty() ? table.spots : shown) {
      if (row < s.firstRow || row > s.lastRow || column < s.firstColumn || column > s.lastColumn) continue;
      if (s.listRow) iClick = 1;
      return s.key;
    }
    return 0;
  }
  return 0;  // while other commands run, clicks mean nothing
}

// True when the screen `screen` holds a list (its spots include list rows): the wheel scrolls it.
static bool ScreenHasList(int screen) {
  for (const ScreenSpots& table : Screens())
    if (table.screen == screen)
      for (const Spot& s : table.spots)
        if (s.listRow) return true;
  return false;
}

int MouseKey() {
  auto& console = platform::GetConsole();
  console.Present();
  if (console.KeyWaiting()) return GetKey();
  if (iMouse != 0) {
    // A turn of the wheel is an arrow key in a list, and nothing elsewhere.
    if (int turn = console.TakeWheel(); turn != 0 && ScreenHasList(iScreen)) return turn < 0 ? kUp : kDown;
  }
  if (iMouse != 0 && ReadMouse() == 1) return ClickToKey(iScreen, iMouseRow, iMouseColumn);
  return 0;
}

}  // namespace velk
