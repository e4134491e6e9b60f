// Keys and the mouse as one stream of key codes: every screen's click table, the keyboard before
// the mouse, and the button rules of ReadMouse.
#include "ui/keys.h"
#include "ui_support.h"

namespace velk::test {
namespace {

constexpr int kEsc = 27, kRet = 13, kSp = 32;

struct ClickCase {
  int screen, row, column, key;
  bool listRow = false;  // iClick is set
};

// Every spot of every screen, with the cells just outside it.
const ClickCase kClicks[] = {
    // Main screen: the button board.
    {0, 15, 7, kF1}, {0, 15, 23, kF1}, {0, 15, 6, 0}, {0, 15, 24, 0}, {0, 15, 25, 0},
    {0, 15, 26, kF6}, {0, 15, 42, kF6}, {0, 15, 43, kF4}, {0, 15, 58, kF4}, {0, 15, 59, 0},
    {0, 15, 63, kAlt1}, {0, 15, 67, kAlt1}, {0, 15, 68, 0}, {0, 15, 69, kAlt4}, {0, 15, 73, kAlt4},
    {0, 15, 74, 0},
    {0, 17, 7, kF2}, {0, 17, 23, kF2}, {0, 17, 26, kF7}, {0, 17, 42, kF7}, {0, 17, 43, kAltC},
    {0, 17, 58, kAltC}, {0, 17, 63, kAlt2}, {0, 17, 67, kAlt2}, {0, 17, 69, kAlt5}, {0, 17, 73, kAlt5},
    {0, 19, 7, kF3}, {0, 19, 23, kF3}, {0, 19, 26, kF5}, {0, 19, 42, kF5}, {0, 19, 43, kAltD},
    {0, 19, 58, kAltD}, {0, 19, 63, kAlt3}, {0, 19, 67, kAlt3}, {0, 19, 69, kAlt6}, {0, 19, 73, kAlt6},
    {0, 21, 7, kDel}, {0, 21, 23, kDel}, {0, 21, 24, 0}, {0, 21, 30, 0},
    {0, 22, 26, kAltV}, {0, 22, 41, kAltV}, {0, 22, 42, kF8}, {0, 22, 57, kF8}, {0, 22, 60, 0},
    {0, 22, 63, kAltS}, {0, 22, 72, kAltS}, {0, 22, 73, 0}, {0, 22, 25, 0},
    {0, 24, 7, kEsc}, {0, 24, 10, kEsc}, {0, 24, 11, 0},
    {0, 16, 10, 0}, {0, 18, 10, 0}, {0, 20, 10, 0}, {0, 23, 30, 0}, {0, 14, 10, 0}, {0, 25, 10, 0},
    {0, 8, 40, 0},
    // A message box, the GIF comments, viewing: anywhere is ESC.
    {-1, 1, 1, kEsc}, {-1, 25, 80, kEsc}, {-1, 11, 40, kEsc},
    {kAltS, 1, 1, kEsc}, {kAltS, 25, 80, kEsc}, {kAltV, 13, 7, kEsc},
    // The directory chooser (F1).
    {kF1, 7, 35, kEsc}, {kF1, 7, 34, 0}, {kF1, 7, 36, 0}, {kF1, 8, 50, kUp}, {kF1, 9, 50, kUp},
    {kF1, 10, 50, kDown}, {kF1, 11, 50, 0}, {kF1, 8, 34, kRet, true}, {kF1, 12, 49, kRet, true},
    {kF1, 12, 33, 0}, {kF1, 13, 40, 0}, {kF1, 7, 40, 0}, {kF1, 3, 62, 0},
    // The file lists: F6 marks files and has the OK button, F2 and F3 choose one.
    {kF6, 3, 60, kRet}, {kF6, 3, 65, kRet}, {kF6, 3, 59, 0}, {kF6, 3, 66, 0}, {kF6, 5, 29, kEsc},
    {kF6, 5, 30, 0}, {kF6, 8, 56, kUp}, {kF6, 9, 56, kDown}, {kF6, 10, 56, 0},
    {kF6, 8, 28, kSp, true}, {kF6, 12, 55, kSp, true}, {kF6, 13, 40, 0}, {kF6, 7, 40, 0},
    {kF6, 10, 27, 0},
    {kF2, 3, 62, 0}, {kF2, 5, 29, kEsc}, {kF2, 8, 56, kUp}, {kF2, 9, 56, kDown},
    {kF2, 10, 40, kRet, true}, {kF2, 12, 28, kRet, true},
    {kF3, 3, 62, 0}, {kF3, 5, 29, kEsc}, {kF3, 11, 55, kRet, true},
    // The archive contents lists.
    {kF5, 3, 60, kRet}, {kF7, 3, 65, kRet}, {kF8, 3, 62, kRet}, {kF4, 3, 62, 0}, {kAltD, 3, 62, 0},
    {kF4, 5, 4, kEsc}, {kF5, 5, 4, kEsc}, {kAltD, 5, 4, kEsc}, {kF4, 5, 5, 0},
    {kF4, 8, 75, kUp}, {kF7, 9, 75, kDown}, {kF8, 10, 75, 0}, {kAltD, 8, 75, kUp},
    {kF4, 8, 3, kSp, true}, {kF5, 12, 74, kSp, true}, {kF7, 10, 40, kSp, true},
    {kF8, 9, 3, kSp, true}, {kAltD, 10, 40, kRet, true}, {kF4, 8, 2, 0}, {kF4, 13, 40, 0},
    // Commands without a click table.
    {kAltC, 10, 40, 0}, {kAlt1, 15, 10, 0}, {kAlt6, 1, 1, 0}, {kDel, 8, 40, 0}, {kEsc, 8, 40, 0},
};

class Keys : public UiTest {};

TEST_F(Keys, EveryClickTable) {
  for (const ClickCase& c : kClicks) {
    iClick = 0;
    EXPECT_EQ(ClickToKey(c.screen, c.row, c.column), c.key)
        << "screen " << c.screen << " row " << c.row << " column " << c.column;
    EXPECT_EQ(iClick, c.listRow ? 1 : 0)
        << "iClick, screen " << c.screen << " row " << c.row << " column " << c.column;
  }
}

TEST_F(Keys, ClickThroughMouseKeyUsesTheCellUnderTheMouse) {
  iMouse = 1;
  iScreen = kF1;
  console->Click(9, 50);
  EXPECT_EQ(MouseKey(), kUp);
  EXPECT_EQ(iMouseRow, 9);
  EXPECT_EQ(iMouseColumn, 50);
  // The driver's units are 8 to a cell: any point inside the cell counts.
  console->mouse.push_back({{1, 49 * 8 + 7, 8 * 8 + 7}, 1});
  EXPECT_EQ(MouseKey(), kUp);
  EXPECT_EQ(MouseKey(), 0);  // nothing more
}

TEST_F(Keys, KeyboardGoesFirst) {
  iMouse = 1;
  console->keys = {'a'};
  console->Hold(1, 15, 10, 3);  // the left button is down at the same time
  console->Hold(0, 15, 10, 1);
  EXPECT_EQ(MouseKey(), 'a');
  EXPECT_EQ(MouseKey(), kF1);  // the click is read on the next call, the button still being down
}

TEST_F(Keys, HeldButtonGivesOneClickWhenReleased) {
  iMouse = 1;
  console->Hold(1, 24, 8, 50);
  console->Hold(0, 24, 8, 1);
  console->keys = {};
  EXPECT_EQ(MouseKey(), kEsc);
  EXPECT_TRUE(console->mouse.empty());  // MouseKey waited for the release
  EXPECT_EQ(MouseKey(), 0);
}

TEST_F(Keys, OnlyTheLeftButtonAloneCounts) {
  iMouse = 1;
  for (int buttons : {2, 4, 3, 5}) {
    console->mouse.clear();
    console->Hold(buttons, 15, 10, 5);
    EXPECT_EQ(ReadMouse(), 0) << buttons;
    EXPECT_EQ(console->mouse.size(), 1u) << "not waited for, buttons " << buttons;
  }
}

TEST_F(Keys, WithoutMouseClicksAreNotRead) {
  iMouse = 0;
  console->Click(15, 10);
  EXPECT_EQ(MouseKey(), 0);
  EXPECT_EQ(console->mouse.size(), 2u);
}

TEST_F(Keys, CheckForMouseResetsTheDriver) {
  int16_t mouse = -1;
  console->mousePresent = true;
  console->mouseShowCount = 0;
  CheckForMouse(&mouse);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(console->mouseShowCount, -1);
  EXPECT_FALSE(console->mouseCursorVisible);
  console->mousePresent = false;
  CheckForMouse(&mouse);
  EXPECT_EQ(mouse, 0);
}

TEST_F(Keys, GetKeyReturnsTheConsolesCodes) {
  console->keys = {kF1, kBackspace, kReturn, kAltS};
  EXPECT_EQ(GetKey(), 359);
  EXPECT_EQ(GetKey(), 8);
  EXPECT_EQ(GetKey(), 13);
  EXPECT_EQ(GetKey(), 331);
}

}  // namespace
}  // namespace velk::test
