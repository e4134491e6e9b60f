#include "ui/keys.h"

#include "platform/console.h"
#include "state/globals.h"

namespace velk {
namespace {

struct Spot {
  int row;
  int first, last;  // inclusive column range
  int key;
};

constexpr Spot kMainScreen[] = {
    {15, 7, 23, kF1},    {15, 26, 42, kF6},   {15, 43, 58, kF4},   {15, 63, 67, kAlt1},
    {15, 69, 73, kAlt4}, {17, 7, 23, kF2},    {17, 26, 42, kF7},   {17, 43, 58, kAltC},
    {17, 63, 67, kAlt2}, {17, 69, 73, kAlt5}, {19, 7, 23, kF3},    {19, 26, 42, kF5},
    {19, 43, 58, kAltD}, {19, 63, 67, kAlt3}, {19, 69, 73, kAlt6}, {21, 7, 23, kDel},
    {22, 26, 41, kAltV}, {22, 42, 57, kF8},   {22, 63, 72, kAltS}, {24, 7, 10, kEsc},
};

int FindSpot(const Spot* begin, const Spot* end, int row, int column) {
  for (const Spot* s = begin; s != end; ++s)
    if (s->row == row && column >= s->first && column <= s->last) return s->key;
  return 0;
}

int ListRowClick(int rowKey) {
  iClick = 1;
  return rowKey;
}

}  // namespace

int GetKey() { return platform::GetConsole().ReadKey(); }

void CheckForMouse(int16_t* mouse) { *mouse = platform::GetConsole().MousePresent() ? 1 : 0; }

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
  switch (screen) {
    case 0:
      return FindSpot(std::begin(kMainScreen), std::end(kMainScreen), row, column);
    case -1:
    case kAltS:
    case kAltV:
      return kEsc;
    case kF1:
      if (row == 7 && column == 35) return kEsc;
      if ((row == 8 || row == 9) && column == 50) return kUp;
      if (row == 10 && column == 50) return kDown;
      if (row >= 8 && row <= 12 && column >= 34 && column <= 49) return ListRowClick(kReturn);
      return 0;
    case kF2:
    case kF3:
    case kF6:
      if (screen == kF6 && row == 3 && column >= 60 && column <= 65) return kReturn;
      if (row == 5 && column == 29) return kEsc;
      if (row == 8 && column == 56) return kUp;
      if (row == 9 && column == 56) return kDown;
      if (row >= 8 && row <= 12 && column >= 28 && column <= 55)
        return ListRowClick(screen == kF6 ? kSpace : kReturn);
      return 0;
    case kF4:
    case kF5:
    case kF7:
    case kF8:
    case kAltD:
      if (screen != kF4 && screen != kAltD && row == 3 && column >= 60 && column <= 65) return kReturn;
      if (row == 5 && column == 4) return kEsc;
      if (row == 8 && column == 75) return kUp;
      if (row == 9 && column == 75) return kDown;
      if (row >= 8 && row <= 12 && column >= 3 && column <= 74)
        return ListRowClick(screen == kAltD ? kReturn : kSpace);
      return 0;
    default:
      return 0;
  }
}

int MouseKey() {
  auto& console = platform::GetConsole();
  console.Present();
  if (console.KeyWaiting()) return GetKey();
  if (iMouse != 0 && ReadMouse() == 1) return ClickToKey(iScreen, iMouseRow, iMouseColumn);
  return 0;
}

}  // namespace velk
