// The list picker: scrolling walks, marking, clicks, the look-only and choose-one modes, and the
// cases a list must survive (empty, full).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "lists/collect.h"
#include "lists/dirlist.h"
#include "lists/picker.h"
#include "lists_support.h"
#include "ui/keys.h"

namespace velk {
namespace {

using testing::Attr;
using testing::TestConsole;

constexpr uint8_t kHighlight = Attr(1, 15);
constexpr uint8_t kNormal = Attr(11, 0);

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = &testing::InstallTestConsole();
    console->snapshot = true;
    testing::ResetGlobals(0);
  }
  // n graphic files f0.gif, f1.gif ..., drawn as GetFiles draws its first rows.
  void FillFiles(int n, int mode) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(GraphicFiles[i].szName, sizeof GraphicFiles[i].szName, "f%d.gif", i % 1000);
      GraphicFiles[i].lOldSize = 100 * (i + 1);
    }
    iNumberOfGraphicFiles = static_cast<int16_t>(n);
    for (int i = 0; i < n && i < 5; ++i) DrawListEntry(GraphicFiles.data(), i, i, mode, i == 0);
  }
  // The row (8 to 12) drawn highlighted in column `column` of shot k, or 0.
  int HighlightRow(size_t k, int column) {
    int found = 0;
    for (int row = 8; row <= 12; ++row)
      if (console->shots.at(k).At(row, column).attr == kHighlight) found = found ? -1 : row;
    return found;
  }
  // The names shown in the window of shot k (mode 31 lines: name right-aligned in columns 29-40).
  std::vector<std::string> Window(size_t k) {
    std::vector<std::string> names;
    for (int row = 8; row <= 12; ++row) {
      std::string s = console->shots.at(k).RowText(row).substr(28, 12);
      s.erase(0, s.find_first_not_of(' '));
      names.push_back(s);
    }
    return names;
  }
  TestConsole* console = nullptr;
};

TEST_F(PickerTest, ThreeEntryWalkStopsAtBothEnds) {
  FillFiles(3, 31);
  console->keys = {kUp, kDown, kDown, kDown, kEsc};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 3, 31), 27);
  ASSERT_EQ(console->shots.size(), 5u);
  EXPECT_EQ(HighlightRow(1, 28), 8);   // up on the first entry: nothing
  EXPECT_EQ(HighlightRow(2, 28), 9);
  EXPECT_EQ(HighlightRow(3, 28), 10);  // two downs: row 10
  EXPECT_EQ(HighlightRow(4, 28), 10);  // a third does nothing
  EXPECT_EQ(iCurrentRow, 2);
}

TEST_F(PickerTest, SevenEntryWalkScrollsTheWindow) {
  FillFiles(7, 31);
  for (int i = 0; i < 7; ++i) console->keys.push_back(kDown);
  for (int i = 0; i < 5; ++i) console->keys.push_back(kUp);
  console->keys.push_back(kEsc);
  ProcessList(GraphicFiles.data(), 7, 31);
  using V = std::vector<std::string>;
  const V first = {"f0.gif", "f1.gif", "f2.gif", "f3.gif", "f4.gif"};
  EXPECT_EQ(Window(4), first);
  EXPECT_EQ(HighlightRow(4, 28), 12);  // four downs: entry 4 on row 12
  EXPECT_EQ(Window(5), (V{"f1.gif", "f2.gif", "f3.gif", "f4.gif", "f5.gif"}));
  EXPECT_EQ(HighlightRow(5, 28), 12);
  EXPECT_EQ(Window(6), (V{"f2.gif", "f3.gif", "f4.gif", "f5.gif", "f6.gif"}));
  EXPECT_EQ(Window(7), Window(6));     // the seventh does nothing
  EXPECT_EQ(HighlightRow(7, 28), 12);
  EXPECT_EQ(HighlightRow(11, 28), 8);  // four ups: entry 2 on row 8
  EXPECT_EQ(Window(11), Window(6));
  EXPECT_EQ(Window(12), (V{"f1.gif", "f2.gif", "f3.gif", "f4.gif", "f5.gif"}));
  EXPECT_EQ(HighlightRow(12, 28), 8);
  EXPECT_EQ(iCurrentRow, 1);
  // Only the highlighted row differs in colour.
  EXPECT_EQ(console->shots[12].At(9, 29).attr, kNormal);
}

TEST_F(PickerTest, SpacebarMarksAndMovesOnInModeThirtyOne) {
  FillFiles(3, 31);
  console->keys = {kDown, kSpace, kUp, kSpace, kUp, kSpace, kEsc};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 3, 31), 27);
  EXPECT_EQ(console->shots[2].At(9, 28).ch, 251);  // marked: the check sign in column 28
  EXPECT_EQ(console->shots[2].At(9, 28).attr, kNormal);  // and the highlight went on
  EXPECT_EQ(console->shots[2].At(10, 28).attr, kHighlight);
  EXPECT_EQ(console->shots[4].At(9, 28).ch, ' ');  // a second SPACEBAR clears it
  EXPECT_EQ(GraphicFiles[1].cMark, 1);             // the third marked it again; ESC keeps it
  EXPECT_EQ(GraphicFiles[0].cMark, 0);
  EXPECT_EQ(GraphicFiles[2].cMark, 0);
}

TEST_F(PickerTest, ReturnInMarkingModesKeepsTheMarks) {
  FillFiles(3, 31);
  console->keys = {kSpace, kDown, kDown, kSpace, kReturn};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 3, 31), 13);
  EXPECT_EQ(GraphicFiles[0].cMark, 1);
  EXPECT_EQ(GraphicFiles[1].cMark, 0);
  EXPECT_EQ(GraphicFiles[2].cMark, 1);
  // The work area is cleared on return.
  EXPECT_EQ(testing::TextAt(8, 28, 26), std::string(26, ' '));
}

TEST_F(PickerTest, ClicksMarkTheClickedEntry) {
  iMouse = 1;
  iScreen = kF6;  // the add command's list: a row click is SPACEBAR
  FillFiles(2, 31);
  console->Click(11, 40);  // below the last of two entries: the last one
  console->keys.clear();
  console->escAtMs = 1000;
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 2, 31), 27);
  EXPECT_EQ(GraphicFiles[1].cMark, 1);
  EXPECT_EQ(GraphicFiles[0].cMark, 0);
  const auto& last = console->shots.back();
  EXPECT_EQ(last.At(9, 28).ch, 251);
  EXPECT_EQ(last.At(9, 30).attr, kHighlight);  // drawn highlighted on its own row
  EXPECT_EQ(last.At(8, 30).attr, kNormal);
  EXPECT_EQ(iClick, 0);

  SetUp();
  iMouse = 1;
  iScreen = kF6;
  FillFiles(3, 31);
  console->Click(9, 30);
  console->escAtMs = 1000;
  ProcessList(GraphicFiles.data(), 3, 31);
  EXPECT_EQ(GraphicFiles[1].cMark, 1);
  EXPECT_EQ(iCurrentRow, 1);
}

TEST_F(PickerTest, ClickAfterScrollingCountsFromTheTopEntry) {
  iMouse = 1;
  iScreen = kF6;
  FillFiles(8, 31);
  for (int i = 0; i < 6; ++i) console->keys.push_back(kDown);  // window shows entries 2 to 6
  console->onKey = [&](int key) {
    if (key == kDown && console->keys.empty()) console->Click(8, 30);
  };
  console->escAtMs = 1000;
  ProcessList(GraphicFiles.data(), 8, 31);
  EXPECT_EQ(iScrollCount, 2);
  EXPECT_EQ(GraphicFiles[2].cMark, 1);  // row 8 shows entry 2
  EXPECT_EQ(iCurrentRow, 2);
}

TEST_F(PickerTest, ModeZeroChoosesTheGraphicFile) {
  FillFiles(2, 0);
  std::snprintf(GraphicFiles[1].szName, sizeof GraphicFiles[1].szName, "photo.bmp");
  console->keys = {kReturn};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 2, 0), 13);
  EXPECT_STREQ(szChosenGraphicFile, "f0.gif");
  EXPECT_EQ(iGifFlag, 1);
  EXPECT_EQ(testing::TextAt(24, 16, 22), "Current graphic file: ");
  EXPECT_EQ(testing::AttrAt(24, 16), Attr(15, 0));

  SetUp();
  FillFiles(2, 0);
  std::snprintf(GraphicFiles[1].szName, sizeof GraphicFiles[1].szName, "photo.bmp");
  console->keys = {kDown, kReturn};
  ProcessList(GraphicFiles.data(), 2, 0);
  EXPECT_STREQ(szChosenGraphicFile, "photo.bmp");
  EXPECT_EQ(iGifFlag, 0);
}

TEST_F(PickerTest, LookOnlyListIgnoresReturnAndSpacebar) {
  FillFiles(3, 31);  // mode 30 lines come from the archive; the keys are what matters here
  CurrentArchive[0] = GraphicFiles[0];
  CurrentArchive[1] = GraphicFiles[1];
  iNumberOfArchiveFiles = 2;
  console->keys = {kReturn, kSpace, kDown, kReturn, kEsc};
  EXPECT_EQ(ProcessList(CurrentArchive.data(), 2, 30), 27);
  EXPECT_EQ(CurrentArchive[0].cMark, 0);
  EXPECT_EQ(CurrentArchive[1].cMark, 0);
  EXPECT_EQ(iCurrentRow, 1);
}

TEST_F(PickerTest, LookOnlyClickMovesTheHighlight) {
  iMouse = 1;
  iScreen = kF4;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(CurrentArchive[i].szName, sizeof CurrentArchive[i].szName, "e%d.gif", i);
    CurrentArchive[i].lOldSize = CurrentArchive[i].lNewSize = 10;
    DrawListEntry(CurrentArchive.data(), i, i, 30, i == 0);
  }
  iNumberOfArchiveFiles = 3;
  console->Click(10, 20);
  console->escAtMs = 1000;
  ProcessList(CurrentArchive.data(), 3, 30);
  const auto& last = console->shots.back();
  EXPECT_EQ(last.At(10, 10).attr, kHighlight);
  EXPECT_EQ(last.At(8, 10).attr, kNormal);
  EXPECT_EQ(CurrentArchive[2].cMark, 0);
}

TEST_F(PickerTest, ChooseOneEntrySetsTheChoice) {
  for (int i = 0; i < 4; ++i) {
    std::snprintf(CurrentArchive[i].szName, sizeof CurrentArchive[i].szName, "e%d.gif", i);
    CurrentArchive[i].lOldSize = CurrentArchive[i].lNewSize = 10;
  }
  iNumberOfArchiveFiles = 4;
  console->keys = {kDown, kDown, kReturn};
  EXPECT_EQ(ProcessList(CurrentArchive.data(), 4, 34), 13);
  EXPECT_EQ(iChoice, 2);
}

TEST_F(PickerTest, EmptyListIgnoresEverythingButEsc) {
  std::string before = platform::WorkingDirectory();
  console->keys = {kReturn, kDown, kUp, kSpace, kReturn, kEsc};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 0, 2), 27);
  EXPECT_EQ(console->shots.size(), 6u);  // every key was read; none ended the list
  EXPECT_EQ(platform::WorkingDirectory(), before);
}

// The folder lists have no limit of their own: a folder of 300 pictures or 300 folders is listed
// whole, without a notice, and End reaches its last entry.
TEST_F(PickerTest, FoldersOfAnySizeAreListedWhole) {
  testing::TempTree tree;
  for (int i = 299; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.gif", i);
    tree.File(name, 1);
    std::snprintf(name, sizeof name, "d%03d", i);
    tree.Dir(name);
  }
  console->keys = {kEnd, kReturn};
  console->recordPresents = true;
  EXPECT_EQ(GetFiles(0), 13);
  EXPECT_EQ(iNumberOfGraphicFiles, 300);
  EXPECT_STREQ(GraphicFiles[0].szName, "f000.gif");
  EXPECT_STREQ(GraphicFiles[299].szName, "f299.gif");
  EXPECT_STREQ(szChosenGraphicFile, "f299.gif");
  EXPECT_FALSE(console->Showed(8, "Only the first"));

  iLastDrive = 3;
  PrepareDir();
  EXPECT_EQ(iNumberOfGraphicFiles, 300 + 1 + 1);  // the folders, "..", drive C
  console->keys = {kEnd, kUp, kReturn, kEsc};  // the last folder, above the drive entry
  ChangeDir();
  EXPECT_EQ(std::filesystem::current_path().filename(), "d299");
}

// PgUp, PgDn, Home, End and a name's first letter move the highlight as the arrows do; the window
// scrolls as little as it must.
TEST_F(PickerTest, JumpKeysMoveTheHighlightAndTheWindow) {
  struct Case {
    std::deque<int> keys;
    int row;
    const char* top;  // the first name in the window
  } const cases[] = {
      {{kPgDn}, 5, "f1.gif"},
      {{kPgDn, kPgDn}, 10, "f6.gif"},
      {{kEnd}, 19, "f15.gif"},
      {{kEnd, kPgUp}, 14, "f14.gif"},
      {{kEnd, kHome}, 0, "f0.gif"},
      {{kPgUp, kHome}, 0, "f0.gif"},
      {{'p'}, 3, "f0.gif"},
      {{'p', 'p'}, 12, "f8.gif"},
      {{'p', 'p', 'P'}, 3, "pic.gif"},   // round to the first again
      {{'z', kDown}, 1, "f0.gif"},       // no name starts with z
      {{kEnd, kDown, kUp}, 18, "f15.gif"},
  };
  for (const Case& c : cases) {
    SetUp();
    FillFiles(20, 31);
    std::snprintf(GraphicFiles[3].szName, sizeof GraphicFiles[3].szName, "pic.gif");
    std::snprintf(GraphicFiles[12].szName, sizeof GraphicFiles[12].szName, "photo.bmp");
    console->keys = c.keys;
    console->keys.push_back(kEsc);
    ProcessList(GraphicFiles.data(), 20, 31);
    EXPECT_EQ(iCurrentRow, c.row) << c.keys.size() << " keys to " << c.row;
    const size_t last = console->shots.size() - 1;  // the screen when ESC was read
    EXPECT_EQ(Window(last).front(), c.top) << c.row;
    int windowTop = 0;
    for (int i = 0; i < 20; ++i)
      if (Window(last).front() == GraphicFiles[i].szName) windowTop = i;
    EXPECT_EQ(HighlightRow(last, 30), 8 + c.row - windowTop) << c.row;
  }
}

// The mouse wheel scrolls a list one entry a turn, and does nothing on the main screen.
TEST_F(PickerTest, TheWheelScrollsALine) {
  iMouse = 1;
  iScreen = kF6;
  FillFiles(8, 31);
  console->wheel = {1, 1, 1, 1, 1, 1, -1};
  console->escAtMs = 1000;
  ProcessList(GraphicFiles.data(), 8, 31);
  EXPECT_EQ(iCurrentRow, 5);
  EXPECT_EQ(iScrollCount, 2);

  iScreen = 0;
  console->wheel = {1};
  console->keys = {'x'};
  EXPECT_EQ(MouseKey(), 'x');
  EXPECT_EQ(MouseKey(), 0);  // the turn was taken and meant nothing
  EXPECT_TRUE(console->wheel.empty());
}

// The bottom line of the file box (row 13), as UTF-8.
std::string BottomLine(const platform::CellBuffer& shot) { return shot.RowUtf8(13); }

// "/" filters as you type; ESC while typing clears it; a filter that matches nothing says so, and
// ESC brings the whole list back before a second ESC leaves.
TEST_F(PickerTest, FilterAsYouType) {
  FillFiles(20, 0);
  console->keys = {'/', '1', '5', kEsc, '/', 'z', kReturn, kEsc, kEsc};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 20, 0), 27);
  const auto& typed = console->shots.at(3);  // "/15" typed
  EXPECT_EQ(Window(3), (std::vector<std::string>{"f15.gif", "", "", "", ""}));
  EXPECT_NE(BottomLine(typed).find(" /15_ "), std::string::npos) << BottomLine(typed);
  EXPECT_NE(BottomLine(typed).find(" 1 of 20 "), std::string::npos) << BottomLine(typed);
  EXPECT_EQ(Window(4), (std::vector<std::string>{"f11.gif", "f12.gif", "f13.gif", "f14.gif", "f15.gif"}));  // all again, on f15
  EXPECT_EQ(BottomLine(console->shots.at(4)).find(" of "), std::string::npos);
  EXPECT_NE(console->shots.at(7).RowText(8).find("Nothing matches."), std::string::npos);
  EXPECT_NE(BottomLine(console->shots.at(7)).find(" /z "), std::string::npos);  // kept after RETURN
  EXPECT_NE(BottomLine(console->shots.at(7)).find(" 0 of 20 "), std::string::npos);
  EXPECT_EQ(Window(8)[0], "f0.gif");  // the first ESC brought the list back
}

// RETURN with nothing marked means the highlighted entry, in the file list to add and in the
// archive's lists alike; with marks, only the marked.
TEST_F(PickerTest, ReturnWithNothingMarkedTakesTheHighlighted) {
  FillFiles(3, 31);
  console->keys = {kDown, kReturn};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 3, 31), 13);
  EXPECT_EQ(GraphicFiles[0].cMark + GraphicFiles[1].cMark * 2 + GraphicFiles[2].cMark * 4, 2);

  SetUp();
  FillFiles(3, 31);
  console->keys = {kSpace, kReturn};  // marks f0 and goes on to f1: only f0
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 3, 31), 13);
  EXPECT_EQ(GraphicFiles[0].cMark + GraphicFiles[1].cMark * 2 + GraphicFiles[2].cMark * 4, 1);
}

// s cycles the order, which the frame names; Ctrl-A, * and the count of the marks.
TEST_F(PickerTest, OrderAndMarksInTheFrame) {
  FillFiles(20, 31);
  console->keys = {'s', 1, '*', kSpace, kEsc};
  EXPECT_EQ(ProcessList(GraphicFiles.data(), 20, 31), 27);
  // By size, the largest first; the highlight stays on f0, now the last.
  EXPECT_EQ(Window(1), (std::vector<std::string>{"f4.gif", "f3.gif", "f2.gif", "f1.gif", "f0.gif"}));
  EXPECT_NE(BottomLine(console->shots.at(1)).find(" by size "), std::string::npos) << BottomLine(console->shots.at(1));
  EXPECT_NE(BottomLine(console->shots.at(2)).find(" 20 marked, 21,000 bytes, by size "), std::string::npos)
      << BottomLine(console->shots.at(2));
  EXPECT_EQ(BottomLine(console->shots.at(3)).find("marked"), std::string::npos);  // * turned them all off
  EXPECT_NE(BottomLine(console->shots.at(4)).find(" 1 marked, 100 bytes"), std::string::npos);
  EXPECT_EQ(GraphicFiles[0].cMark, 1);
  // The box grew to the left for the line; its rows stayed where they were.
  EXPECT_LT(console->shots.at(2).RowText(13).find('\xC8'), 26u);
  EXPECT_EQ(console->shots.at(2).At(12, 29).ch, ' ');
}

// ? shows every key of the list from the table that dispatches them; the box closes again.
TEST_F(PickerTest, HelpShowsTheKeysOfTheListAndCloses) {
  for (int mode : {0, 2, 31, 30}) {
    SetUp();
    FillFiles(3, mode);
    console->keys = {'?', kSpace, kEsc};
    ProcessList(GraphicFiles.data(), 3, mode);
    std::string box = console->shots.at(1).ToText();
    ASSERT_NE(box.find("KEYS OF THIS LIST"), std::string::npos) << box;
    for (const auto& [label, help] : ListKeys(mode)) {
      EXPECT_NE(box.find(label), std::string::npos) << mode << " " << label;
      EXPECT_NE(box.find(help), std::string::npos) << mode << " " << help;
    }
    EXPECT_EQ(box.find("Ctrl-A") != std::string::npos, mode == 31) << mode;
    EXPECT_EQ(console->shots.at(2).ToText(), console->shots.at(0).ToText()) << mode;  // as it was
  }
}

}  // namespace
}  // namespace velk
