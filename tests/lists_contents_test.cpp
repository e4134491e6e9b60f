// The archive contents view (F4 and the lists of the archive commands).
#include <gtest/gtest.h>

#include <cstdio>

#include "lists/contents.h"
#include "lists_support.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace velk {
namespace {

using testing::Attr;

// Each test fills CurrentArchive through Entry, queues keys or a click, runs ListArchive and then
// reads the saved screens. At counts columns from 1, while the text from RowText is indexed from
// 0, so column 2 is index 1.
class ContentsTest : public ::testing::Test {
 protected:
  // Some tests call this again by hand, to start a second list without the entries, keys and shots
  // of the first.
  void SetUp() override {
    console = &testing::InstallTestConsole();
    console->snapshot = true;
    testing::ResetGlobals(0);
  }
  // The precisions cut a name to 12 bytes and a description to 20, and snprintf ends both with a
  // null.
  void Entry(int i, const char* name, int32_t oldSize, int32_t newSize, const char* description = "") {
    FileRecord& r = CurrentArchive[i];
    std::snprintf(r.szName, sizeof r.szName, "%.12s", name);
    std::snprintf(r.szDescription, sizeof r.szDescription, "%.20s", description);
    r.lOldSize = oldSize;
    r.lNewSize = newSize;
    r.cMark = 1;  // stale marks from an earlier use
    // The count grows to cover the highest index filled and does not shrink, so entries may be set
    // in any order.
    if (i + 1 > iNumberOfArchiveFiles) iNumberOfArchiveFiles = static_cast<int16_t>(i + 1);
  }
  testing::TestConsole* console = nullptr;
};

// Mode 30 is for looking: keys that choose or accept elsewhere leave the list open, and ESC ends
// it with 27.
TEST_F(ContentsTest, TwoEntryArchiveWithTotals) {
  Entry(0, "a.bmp", 1000, 400, "sunset");
  Entry(1, "b.gif", 3000, 3100);
  console->keys = {kReturn, kSpace, kEsc};
  EXPECT_EQ(ListArchive(30, "ARCHIVE LIST FOR /velk/pics.vlk"), 27);
  const auto& s = console->shots.at(0);
  EXPECT_EQ(s.At(5, 2).ch, 201);
  EXPECT_EQ(s.At(13, 75).ch, 188);
  EXPECT_EQ(s.At(5, 2).attr, Attr(11, 0));
  // The frame spans columns 2 to 75. The 31 characters of the title take columns 24 to 54, leaving
  // 22 frame cells on the left and 21 on the right.
  EXPECT_EQ(s.RowText(5).substr(23, 31), "ARCHIVE LIST FOR /velk/pics.vlk");  // centred on the frame
  const std::string header = "FILE NAME      OLD SIZE         NEW SIZE(%)        DESCRIPTION";
  EXPECT_EQ(s.RowText(6).substr(5, header.size()), header);
  const std::string line = "\xC4";
  auto run = [&](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += line;
    return r;
  };
  // The rules and gaps add up to the 68 cells compared: 11 + 4 + 11 + 3 + 17 + 2 + 20.
  EXPECT_EQ(s.RowText(7).substr(4, 68), run(11) + "    " + run(11) + "   " + run(17) + "  " + run(20));
  EXPECT_EQ(s.RowText(8).substr(3, 69),
            "       a.bmp          1,000           400( 60.0) sunset              ");
  // This entry grew from 3,000 to 3,100, yet the list shows the new size held at the old one and a
  // saving of zero, not a negative percentage.
  EXPECT_EQ(s.RowText(9).substr(3, 69),
            "       b.gif          3,000         3,000(  0.0)                     ");
  // The first entry starts out highlighted; the other rows keep the plain colours.
  EXPECT_EQ(s.At(8, 4).attr, Attr(1, 15));
  EXPECT_EQ(s.At(9, 4).attr, Attr(11, 0));
  EXPECT_EQ(s.RowText(1).substr(49, 17), "Arrow keys scroll");
  EXPECT_EQ(s.RowText(2).substr(49, 25), "ESC when finished viewing");
  EXPECT_EQ(s.RowText(3).substr(49, 18), "Total Bytes Saved:");
  EXPECT_EQ(s.At(3, 50).attr, Attr(15, 0));
  // The saving is 600 of 4,000 bytes, or 15.0 %. Counting the growth of b.gif would have given 500
  // and 12.5 %.
  EXPECT_EQ(s.RowText(4).substr(54, 19), "        600(15.0 %)");
  EXPECT_EQ(CurrentArchive[0].cMark, 0);  // stale marks cleared
  EXPECT_EQ(console->shots.size(), 3u);   // RETURN and SPACEBAR did not end the look
}

// In mode 32 SPACEBAR marks the highlighted entry and RETURN ends the list with 13. Entry sets a
// mark on all three, so the zeros below also show that old marks are dropped on opening.
TEST_F(ContentsTest, MarkingModeReturnsTheMarkedEntries) {
  Entry(0, "a.bmp", 1000, 400);
  Entry(1, "b.gif", 3000, 3100);
  Entry(2, "c.gif", 10, 10);
  console->keys = {kDown, kSpace, kReturn};
  EXPECT_EQ(ListArchive(32, "EXTRACT FILES FROM x"), 13);
  EXPECT_EQ(CurrentArchive[0].cMark, 0);
  EXPECT_NE(CurrentArchive[1].cMark, 0);
  EXPECT_EQ(CurrentArchive[2].cMark, 0);
  const auto& s = console->shots.at(0);
  EXPECT_EQ(s.RowText(2).substr(49, 13), "RETURN starts");
  EXPECT_EQ(s.RowText(4).substr(49, 24), "SPACEBAR to choose files");
  // Shot 0 is taken before any key, so shot 2 shows the screen after Down and SPACEBAR. The second
  // entry is on row 9, and 251 is the check mark of code page 437.
  EXPECT_EQ(console->shots.at(2).At(9, 3).ch, 251);  // the mark column of the marked entry

  SetUp();
  Entry(0, "a.bmp", 1000, 400);
  Entry(1, "b.gif", 3000, 3100);
  // An entry is marked before ESC, and the result must still be 27, so callers can tell a
  // cancelled choice from an accepted one.
  console->keys = {kSpace, kEsc};
  EXPECT_EQ(ListArchive(32, "DELETE ARCHIVE FILES FROM x"), 27);
}

TEST_F(ContentsTest, ChooseOneModeWithAMouse) {
  iMouse = 1;
  iScreen = kAltD;
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%d.gif", i);
    Entry(i, name, 10, 5);
  }
  // Entries begin on row 8, so row 10 is index 2. The click alone ends the list with 13, as RETURN
  // would, and leaves that index in iChoice.
  console->Click(10, 30);  // the third entry
  EXPECT_EQ(ListArchive(34, "ADD DESCRIPTIONS FOR x"), 13);
  EXPECT_EQ(iChoice, 2);
  const auto& s = testing::Screen();
  (void)s;
}

TEST_F(ContentsTest, MouseHelpAndButtons) {
  iMouse = 1;
  Entry(0, "a.bmp", 1000, 400);
  console->keys = {kEsc};
  ListArchive(32, "VIEW FILES FROM x");
  const auto& s = console->shots.at(0);
  EXPECT_EQ(s.RowText(5).substr(2, 3), "[\xF0]");
  // 30 and 31 are the up and down triangles of code page 437, drawn as scroll buttons in the right
  // edge of the frame.
  EXPECT_EQ(s.At(8, 75).ch, 30);
  EXPECT_EQ(s.At(9, 75).ch, 31);
  EXPECT_EQ(s.RowText(1).substr(44, 34), "Click OK to process selected files");
  EXPECT_EQ(s.RowText(3).substr(59, 8), "   OK   ");

  // Mode 34 takes a single file, so its mouse help speaks of clicking the file where mode 32
  // speaks of OK.
  SetUp();
  iMouse = 1;
  Entry(0, "a.bmp", 1000, 400);
  console->keys = {kEsc};
  ListArchive(34, "x");
  EXPECT_EQ(console->shots.at(0).RowText(1).substr(49, 28), "Click on the file to process");
}

TEST_F(ContentsTest, EmptyArchiveAndEmptyFiles) {
  console->keys = {kEsc};
  EXPECT_EQ(ListArchive(30, "x"), 27);
  EXPECT_NE(console->shots.at(0).RowText(8).find("There aren't any files in the archive."), std::string::npos);
  // With no entries the box is not drawn at all: the cell of its top left corner stays blank.
  EXPECT_EQ(console->shots.at(0).At(5, 2).ch, ' ');

  SetUp();
  // Old sizes that sum to zero must not become a divisor; the total has to read 0.0 %.
  Entry(0, "empty.gif", 0, 0);
  console->keys = {kEsc};
  ListArchive(30, "x");
  EXPECT_EQ(console->shots.at(0).RowText(4).substr(54, 18), "          0(0.0 %)");
}

TEST_F(ContentsTest, LongTitleIsShortenedInsideTheBox) {
  Entry(0, "a.bmp", 1000, 400);
  // The title comes to 127 characters against a frame of 74 cells, so both corners would be
  // overwritten if it were drawn uncut.
  std::string title = "ARCHIVE LIST FOR /" + std::string(100, 'p') + "/pics.vlk";
  console->keys = {kEsc};
  ListArchive(30, title);
  std::string top = console->shots.at(0).RowText(5);
  EXPECT_EQ(top[1], '\xC9');
  EXPECT_EQ(top[74], '\xBB');
  // The long folder goes whole; the archive's name stays.
  EXPECT_NE(top.find("ARCHIVE LIST FOR /.../pics.vlk"), std::string::npos) << top;
  EXPECT_EQ(console->shots.at(0).RowText(6).substr(0, 1), " ");  // nothing ran into the next row
}

// Entry names in UTF-8 stand in their 12 columns, so the columns after them stay in line.
TEST_F(ContentsTest, Utf8NamesKeepTheColumnsInLine) {
  Entry(0, "a.gif", 1000, 400);
  // This name is 9 bytes but 8 columns wide. Padding by bytes would pull the sizes on its row one
  // column to the left.
  Entry(1, "caf\xC3\xA9.gif", 1000, 400);
  console->keys = {kEsc};
  ListArchive(32, "x");
  const auto& s = console->shots.at(0);
  // The accented letter is the fourth of the name, which starts at column 8 in this mode, and both
  // its bytes share one cell. The name ends at column 15, so index 15 below begins just after it.
  EXPECT_EQ(s.CellText(9, 11), "\xC3\xA9");
  EXPECT_EQ(s.RowText(8).substr(15), s.RowText(9).substr(15));  // the same sizes, in the same columns
}

// Every title keeps its words, clear of the close button, and shows its path in its own case.
TEST_F(ContentsTest, TitlesKeepTheirWordsBesideTheCloseButton) {
  const std::string path = "/home/Ann/Archives/of the summer/my_archive_of_the_summer.vlk";
  for (const char* words : {"DELETE ARCHIVE FILES FROM ", "EXTRACT FILES FROM ", "ARCHIVE LIST FOR ",
                            "ADD DESCRIPTIONS FOR ", "VIEW FILES FROM "}) {
    SetUp();
    iMouse = 1;
    Entry(0, "a.bmp", 1000, 400);
    console->keys = {kEsc};
    ListArchive(32, words + path);
    std::string top = console->shots.at(0).RowText(5);
    EXPECT_EQ(top.substr(2, 3), "[\xF0]") << top;
    size_t at = top.find(words);
    ASSERT_NE(at, std::string::npos) << top;
    EXPECT_GE(at, 6u) << top;  // a frame cell after the close button at least
    // The frame character right after the name proves that the end of the path was not cut.
    EXPECT_NE(top.find("/my_archive_of_the_summer.vlk\xCD"), std::string::npos) << top;
  }
}

// The list clears the work area first: the GIF hint of row 5 leaves no letter beside the box.
TEST_F(ContentsTest, TheGifHintLeavesNoLetterBesideTheBox) {
  Entry(0, "a.bmp", 1000, 400);
  // The hint starts in column 1, while the box begins in column 2. Drawing the box alone would
  // cover the rest of the text and leave its first letter standing.
  Display(5, 1, "ALT-S to view comments", 5, 0);
  console->keys = {kEsc};
  ListArchive(30, "ARCHIVE LIST FOR pics.vlk");
  EXPECT_EQ(console->shots.at(0).At(5, 1).ch, ' ');
}

}  // namespace
}  // namespace velk
