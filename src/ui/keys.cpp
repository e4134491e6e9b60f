#include "ui/keys.h"

#include <iterator>

#include "platform/console.h"
#include "state/globals.h"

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

// The main screen's buttons, as the button board draws them.
constexpr Spot kMainScreen[] = {
    {15, 15, 7, 23, kF1},    {15, 15, 26, 42, kF6},   {15, 15, 43, 58, kF4},
    {15, 15, 63, 67, kAlt1}, {15, 15, 69, 73, kAlt4}, {17, 17, 7, 23, kF2},
    {17, 17, 26, 42, kF7},   {17, 17, 43, 58, kAltC}, {17, 17, 63, 67, kAlt2},
    {17, 17, 69, 73, kAlt5}, {19, 19, 7, 23, kF3},    {19, 19, 26, 42, kF5},
    {19, 19, 43, 58, kAltD}, {19, 19, 63, 67, kAlt3}, {19, 19, 69, 73, kAlt6},
    {21, 21, 7, 23, kDel},   {22, 22, 26, 41, kAltV}, {22, 22, 42, 57, kF8},
    {22, 22, 63, 72, kAltS}, {24, 24, 7, 10, kEsc},
    {15, 19, 76, 79, kAltP},  // the PRINT button
};

// A message box, the GIF comments and the view of the current graphic file: anywhere is ESC.
constexpr Spot kAnywhere[] = {{1, 25, 1, 80, kEsc}};

// The directory chooser, a box over rows 7 to 13 and columns 33 to 50.
constexpr Spot kDirectories[] = {
    {7, 7, 35, 35, kEsc}, {8, 9, 50, 50, kUp}, {10, 10, 50, 50, kDown},
    {8, 12, 34, 49, kReturn, true},
};

// The file lists, a box over rows 5 to 13 and columns 27 to 56; F6 marks files and has an OK button.
constexpr Spot kFilesToAdd[] = {
    {3, 3, 60, 65, kReturn}, {5, 5, 29, 29, kEsc}, {8, 8, 56, 56, kUp}, {9, 9, 56, 56, kDown},
    {8, 12, 28, 55, kSpace, true},
};
constexpr Spot kFileChoice[] = {
    {5, 5, 29, 29, kEsc}, {8, 8, 56, 56, kUp}, {9, 9, 56, 56, kDown},
    {8, 12, 28, 55, kReturn, true},
};

// The archive contents lists, a box over rows 5 to 13 and columns 2 to 75.
constexpr Spot kEntriesToMark[] = {  // F5, F7, F8: entries are marked and confirmed with OK
    {3, 3, 60, 65, kReturn}, {5, 5, 4, 4, kEsc}, {8, 8, 75, 75, kUp}, {9, 9, 75, 75, kDown},
    {8, 12, 3, 74, kSpace, true},
};
constexpr Spot kContents[] = {  // F4: looking only
    {5, 5, 4, 4, kEsc}, {8, 8, 75, 75, kUp}, {9, 9, 75, 75, kDown}, {8, 12, 3, 74, kSpace, true},
};
constexpr Spot kEntryChoice[] = {  // ALT-D: one entry is chosen
    {5, 5, 4, 4, kEsc}, {8, 8, 75, 75, kUp}, {9, 9, 75, 75, kDown}, {8, 12, 3, 74, kReturn, true},
};

struct ScreenSpots {
  int screen;
  const Spot* begin;
  const Spot* end;
};

#define VELK_SPOTS(screen, table) {screen, std::begin(table), std::end(table)}
constexpr ScreenSpots kScreens[] = {
    VELK_SPOTS(0, kMainScreen),       VELK_SPOTS(-1, kAnywhere),      VELK_SPOTS(kAltS, kAnywhere),
    VELK_SPOTS(kAltV, kAnywhere),     VELK_SPOTS(kF1, kDirectories),  VELK_SPOTS(kF2, kFileChoice),
    VELK_SPOTS(kF3, kFileChoice),     VELK_SPOTS(kF6, kFilesToAdd),   VELK_SPOTS(kF4, kContents),
    VELK_SPOTS(kF5, kEntriesToMark),  VELK_SPOTS(kF7, kEntriesToMark), VELK_SPOTS(kF8, kEntriesToMark),
    VELK_SPOTS(kAltD, kEntryChoice),
};
#undef VELK_SPOTS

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

int ClickToKey(int screen, int row, int column) {
  for (const ScreenSpots& table : kScreens) {
    if (table.screen != screen) continue;
    for (const Spot* s = table.begin; s != table.end; ++s) {
      if (row < s->firstRow || row > s->lastRow || column < s->firstColumn || column > s->lastColumn)
        continue;
      if (s->listRow) iClick = 1;
      return s->key;
    }
    return 0;
  }
  return 0;  // while other commands run, clicks mean nothing
}

// True when the screen `screen` holds a list (its spots include list rows): the wheel scrolls it.
static bool ScreenHasList(int screen) {
  for (const ScreenSpots& table : kScreens)
    if (table.screen == screen)
      for (const Spot* s = table.begin; s != table.end; ++s)
        if (s->listRow) return true;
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
