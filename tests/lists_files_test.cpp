// Collecting graphic and archive files (F2, F3, the add list) and long names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lists/collect.h"
#include "lists/names.h"
#include "lists/picker.h"
#include "lists_support.h"
#include "platform/files.h"
#include "ui/keys.h"

namespace velk {
namespace {

using testing::Attr;
using testing::TextAt;

// Runs the file and archive lists end to end: a test puts real files in a temporary tree, queues
// keys or a click on a scripted console, calls GetFiles and checks the key code it returns, 13 for
// RETURN or 27 for ESC. Results come back through globals such as GraphicFiles,
// iNumberOfGraphicFiles and szChosenGraphicFile, so these are reset before a test starts. What the
// user saw is checked in console->shots, where shot n is the screen at the time key n was read,
// counted from 0. The ListNames test needs no console and checks only how a record shortens a name
// and gives back the full one.
class FilesTest : public ::testing::Test {
 protected:
  // Also called by hand inside a test to start a second run with a fresh console and reset
  // globals. The tree is a member and is not rebuilt, so files made earlier in the same test are
  // still there.
  void SetUp() override {
    console = &testing::InstallTestConsole();
    console->snapshot = true;
    testing::ResetGlobals(0);
  }
  testing::TestConsole* console = nullptr;
  testing::TempTree tree;
};

TEST_F(FilesTest, GraphicFilesAreSortedWithTheirCaseAndSizes) {
  tree.File("b.gif", 3000);
  tree.File("a.tif", 12345);
  tree.File("a.bmp", 10);
  tree.File("PHOTO.GIF", 1);
  tree.File("notes.txt", 5);
  tree.File(".hidden.gif", 5);
  tree.Dir("dir.gif");
  console->keys = {kEsc};
  EXPECT_EQ(GetFiles(0), 27);
  // An ASSERT, because the lines below index the records and would read stale entries if the count
  // were wrong.
  ASSERT_EQ(iNumberOfGraphicFiles, 4);
  EXPECT_STREQ(GraphicFiles[0].szName, "a.bmp");
  EXPECT_STREQ(GraphicFiles[1].szName, "a.tif");
  EXPECT_STREQ(GraphicFiles[2].szName, "b.gif");
  // szName is held in lower case, while the list further down still draws PHOTO.GIF as it is on
  // disk.
  EXPECT_STREQ(GraphicFiles[3].szName, "photo.gif");
  EXPECT_EQ(GraphicFiles[1].lOldSize, 12345);

  const auto& shot = console->shots.at(0);  // the list as ProcessList receives it
  // At takes rows and columns counted from 1, but substr on a row's text counts from 0, so
  // substr(28, 26) begins at column 29.
  EXPECT_EQ(shot.At(5, 27).ch, 201);
  EXPECT_EQ(shot.At(5, 27).attr, Attr(11, 0));
  EXPECT_EQ(shot.RowText(5).substr(35, 13), "GRAPHIC FILES");
  EXPECT_EQ(shot.RowText(6).substr(30, 21), "FILE NAME        SIZE");
  EXPECT_EQ(shot.RowText(7).substr(28, 26),
            std::string(12, '\xC4') + "   " + std::string(11, '\xC4'));
  // A line is 26 cells: the name right-aligned in 12, a colon, then the size right-aligned in 13
  // with commas between the thousands.
  EXPECT_EQ(shot.RowText(8).substr(28, 26), "       a.bmp:           10");
  EXPECT_EQ(shot.RowText(9).substr(28, 26), "       a.tif:       12,345");
  EXPECT_EQ(shot.RowText(10).substr(28, 26), "       b.gif:        3,000");
  EXPECT_EQ(shot.RowText(11).substr(28, 26), "   PHOTO.GIF:            1");
  EXPECT_EQ(shot.RowText(12).substr(28, 26), std::string(26, ' '));
  EXPECT_EQ(shot.At(8, 29).attr, Attr(1, 15));
  EXPECT_EQ(shot.At(9, 29).attr, Attr(11, 0));
  EXPECT_EQ(shot.RowText(1).substr(49, 17), "Arrow keys scroll");
  EXPECT_EQ(shot.RowText(2).substr(49, 14), "RETURN chooses");
  EXPECT_EQ(shot.RowText(3).substr(49, 23), "ESC cancels the request");
  // ESC clears the work area again.
  EXPECT_EQ(TextAt(8, 29, 26), std::string(26, ' '));
}

// Real images are needed here because the status line takes width, height and depth from the
// file's header. broken.pcx has only 5 bytes, so its values show as question marks, yet it can
// still be chosen.
TEST_F(FilesTest, StatusLineNamesTheImageAndItsSize) {
  std::filesystem::copy_file(VELK_TESTDATA "/gif-test-suite/all-blues.gif", tree.Path("b.gif"));
  std::filesystem::copy_file(VELK_TESTDATA "/libtiff/images/rgb-3c-8b.tiff", tree.Path("a.tif"));
  std::filesystem::copy_file(VELK_TESTDATA "/bmpsuite/g/pal8.bmp", tree.Path("a.bmp"));
  tree.File("broken.pcx", 5);
  struct Case {
    int downs;
    const char* line;
    const char* chosen;
    int gif;
  } cases[] = {
      {0, "Current graphic file: a.bmp(127 X 64, 8 bit)", "a.bmp", 0},
      {1, "Current graphic file: a.tif(157 X 151, 24 bit)", "a.tif", 0},
      {2, "Current graphic file: b.gif(16 X 16, 8 bit)", "b.gif", 1},
      // A header that cannot be read: the values are unknown, not those of the file before.
      {3, "Current graphic file: broken.pcx(? X ?, ? bit)", "broken.pcx", 0},
  };
  // All cases share one console, so the keys are cleared and the text left by one case is still on
  // screen when the next begins.
  for (const Case& c : cases) {
    console->keys.clear();
    for (int i = 0; i < c.downs; ++i) console->keys.push_back(kDown);
    console->keys.push_back(kReturn);
    EXPECT_EQ(GetFiles(0), 13);
    std::string row = testing::Screen().RowText(24);
    // Compares columns 16 to 80 in full. The b.gif line is three characters shorter than the a.tif
    // line before it, so leftovers of the longer text would be caught by the padding.
    EXPECT_EQ(row.substr(15), std::string(c.line) + std::string(65 - std::strlen(c.line), ' '));
    EXPECT_EQ(testing::AttrAt(24, 16), Attr(15, 0));
    EXPECT_STREQ(szChosenGraphicFile, c.chosen);
    EXPECT_EQ(iGifFlag, c.gif);
  }
}

// The name handed on must be the one on disk, not the lower-case szName, or a case-sensitive file
// system would not find the file. The GIF test has to accept the upper-case extension as well.
TEST_F(FilesTest, ChoosingAnUpperCaseFileGivesItsOwnName) {
  tree.File("PHOTO.GIF", 1);
  console->keys = {kReturn};
  EXPECT_EQ(GetFiles(0), 13);
  EXPECT_STREQ(szChosenGraphicFile, "PHOTO.GIF");
  EXPECT_EQ(iGifFlag, 1);
  EXPECT_EQ(TextAt(24, 16, 31), "Current graphic file: PHOTO.GIF");
}

TEST_F(FilesTest, EmptyDirectoryGivesTheMessageAndNoBox) {
  tree.File("readme.txt", 4);
  // SPACEBAR answers the message box, yet GetFiles returns 27 as if the list had been left with
  // ESC, so callers need to handle only one kind of "nothing chosen".
  console->keys = {kSpace};
  EXPECT_EQ(GetFiles(0), 27);
  EXPECT_EQ(iNumberOfGraphicFiles, 0);
  ASSERT_EQ(console->shots.size(), 1u);  // the key that answered the message box
  const auto& shot = console->shots[0];
  EXPECT_NE(shot.RowText(8).find("There are no graphic files in this directory."), std::string::npos);
  EXPECT_EQ(shot.RowText(7).substr(37, 6), "ERROR!");
  EXPECT_EQ(shot.At(5, 27).ch, ' ');  // no list box
  EXPECT_EQ(TextAt(5, 27, 30), std::string(30, ' '));
}

TEST_F(FilesTest, MarkingListHasItsHelpAndMarkColumn) {
  tree.File("a.gif");
  tree.File("b.pcx");
  // DOWN moves to b.pcx, SPACEBAR marks it and RETURN accepts, so only the second record ends up
  // with cMark set.
  console->keys = {kDown, kSpace, kReturn};
  EXPECT_EQ(GetFiles(31), 13);
  const auto& first = console->shots.at(0);
  // Mode 31 lines are 27 cells, one more than in mode 0: the extra cell at column 28 is for the
  // mark. The size of 10 is what tree.File writes when no size is given.
  EXPECT_EQ(first.RowText(8).substr(27, 27), "        a.gif:           10");
  EXPECT_EQ(first.At(8, 28).attr, Attr(1, 15));  // the mark column is part of the highlight
  EXPECT_EQ(first.RowText(2).substr(49, 13), "RETURN starts");
  EXPECT_EQ(first.RowText(4).substr(49, 24), "SPACEBAR to choose files");
  EXPECT_EQ(GraphicFiles[0].cMark, 0);
  EXPECT_EQ(GraphicFiles[1].cMark, 1);
}

TEST_F(FilesTest, MouseListsShowTheButtonsAndOk) {
  iMouse = 1;
  tree.File("a.gif");
  console->keys = {kEsc};
  GetFiles(31);
  const auto& shot = console->shots.at(0);
  EXPECT_EQ(shot.RowText(5).substr(27, 3), "[\xF0]");
  // Characters 30 and 31 are the up and down triangles of code page 437; they stand on the right
  // border at column 56 as scroll buttons.
  EXPECT_EQ(shot.At(8, 56).ch, 30);
  EXPECT_EQ(shot.At(9, 56).ch, 31);
  EXPECT_EQ(shot.RowText(1).substr(44, 34), "Click OK to process selected files");
  EXPECT_EQ(shot.RowText(3).substr(59, 8), "   OK   ");
  EXPECT_EQ(shot.At(3, 60).attr, Attr(15, 1));

  // Second run in mode 0 over the same a.gif. iMouse has to be set again because SetUp resets the
  // globals.
  SetUp();
  iMouse = 1;
  console->keys = {kEsc};
  GetFiles(0);
  EXPECT_EQ(console->shots.at(0).RowText(1).substr(44, 30), std::string(30, ' '));  // no help text
}

TEST_F(FilesTest, OneClickChoosesAFile) {
  iMouse = 1;
  iScreen = kF2;
  tree.File("a.gif");
  tree.File("b.gif");
  // Row 8 holds the first entry, so a click on row 9 means b.gif. No key is queued: the click
  // alone must choose the file and end the list with 13.
  console->Click(9, 40);
  EXPECT_EQ(GetFiles(0), 13);
  EXPECT_STREQ(szChosenGraphicFile, "b.gif");
}

TEST_F(FilesTest, ArchivesComeFromTheHomeDirectory) {
  tree.Dir("home");
  tree.Dir("work");
  // The explicit length of 9 keeps the zero bytes after the signature; a string built from the
  // literal alone would stop at the first of them.
  std::ofstream(tree.Path("home/pics.vlk"), std::ios::binary) << std::string("Velk1.1\0\0", 9);
  std::ofstream(tree.Path("home/ZOO.VLK"), std::ios::binary) << std::string("Velk1.1\0\1", 9);
  tree.File("work/here.vlk", 9);
  std::snprintf(szVelkDir, sizeof szVelkDir, "%s", tree.Path("home").c_str());
  // The current directory holds an archive of its own, here.vlk, which must not be listed:
  // archives are looked for in szVelkDir only.
  ASSERT_TRUE(platform::EnterDirectory(tree.Path("work")));
  // A stale count on purpose, so that the 0 checked at the end can only come from reading the
  // chosen archive.
  iNumberOfArchiveFiles = 7;
  console->keys = {kReturn};
  EXPECT_EQ(GetFiles(1), 13);
  ASSERT_EQ(iNumberOfArchives, 2);
  EXPECT_STREQ(ArchiveFiles[0].szName, "pics.vlk");
  EXPECT_STREQ(ArchiveFiles[1].szName, "zoo.vlk");
  const auto& shot = console->shots.at(0);
  EXPECT_EQ(shot.RowText(5).substr(35, 13), "ARCHIVE FILES");
  EXPECT_EQ(shot.At(5, 27).attr, Attr(12, 0));
  EXPECT_EQ(std::string(szChosenArchiveFile), tree.Path("home") + "/pics.vlk");
  EXPECT_EQ(iNumberOfArchiveFiles, 0);  // the empty archive's directory was read
  EXPECT_EQ(TextAt(2, 1, 31), "Current archive file: pics.vlk ");
  EXPECT_EQ(testing::AttrAt(2, 1), Attr(12, 0));
}

TEST_F(FilesTest, AnInvalidArchiveStaysChosenWithAnEmptyDirectory) {
  tree.Dir("home");
  tree.File("home/bad.vlk", 4);
  std::snprintf(szVelkDir, sizeof szVelkDir, "%s", tree.Path("home").c_str());
  iNumberOfArchiveFiles = 3;  // an archive read before
  // RETURN chooses the archive and SPACEBAR answers the error box, which is why the message is
  // looked for in shot 1. The result is still 13, and the count of 3 from the earlier archive must
  // not survive.
  console->keys = {kReturn, kSpace};
  EXPECT_EQ(GetFiles(1), 13);
  EXPECT_NE(console->shots.at(1).RowText(8).find("bad.vlk is an invalid Velk archive"), std::string::npos);
  EXPECT_EQ(std::string(szChosenArchiveFile), tree.Path("home") + "/bad.vlk");
  EXPECT_EQ(iNumberOfArchiveFiles, 0);
}

TEST_F(FilesTest, NoArchivesGivesTheMessage) {
  tree.Dir("home");
  std::snprintf(szVelkDir, sizeof szVelkDir, "%s", tree.Path("home").c_str());
  console->keys = {kEsc};
  EXPECT_EQ(GetFiles(1), 27);
  EXPECT_NE(console->shots.at(0).RowText(8).find("No archive files exist."), std::string::npos);
}

TEST_F(FilesTest, LongNamesWidenTheBoxAndAreShownWhole) {
  tree.File("My Holiday Photo.JPG", 7);
  tree.File("averyveryverylongname", 7);  // no extension: not a graphic file
  tree.File("twelve12.gif", 7);
  console->keys = {kDown, kReturn};
  EXPECT_EQ(GetFiles(0), 13);
  ASSERT_EQ(iNumberOfGraphicFiles, 2);
  EXPECT_EQ(GraphicFiles[0].sLongName, "My Holiday Photo.JPG");
  const auto& shot = console->shots.at(0);
  // Eight columns more for the name: the box starts eight columns further left, the sizes stay.
  EXPECT_EQ(shot.At(5, 19).ch, 201);
  // The right corner stays at column 56. With the left one at 19 there are 36 cells between them,
  // the length of the plain bottom line checked below.
  EXPECT_EQ(shot.At(5, 56).ch, 187);
  EXPECT_EQ(shot.RowText(6).substr(30, 21), "FILE NAME        SIZE");
  EXPECT_EQ(shot.RowText(8).substr(20, 34), "My Holiday Photo.JPG:            7");
  EXPECT_EQ(shot.RowText(9).substr(20, 34), "        twelve12.gif:            7");
  EXPECT_EQ(shot.RowText(13).substr(19, 36), std::string(36, '\xCD'));  // every name whole: a plain frame
  EXPECT_STREQ(szChosenGraphicFile, "twelve12.gif");
}

TEST_F(FilesTest, NamesTooWideAreShortenedAndTheHighlightedOneShownWhole) {
  const std::string camera = "IMG_20240105_123456_with_a_long_caption_added.jpg";  // 50 columns
  tree.File(camera, 7);
  tree.File("caf\xC3\xA9.gif", 8);
  tree.File("\xE6\xBC\xA2\xE5\xAD\x97.gif", 9);  // two characters of two columns each
  // The list runs café.gif, the camera picture, then the name in wide characters, so one DOWN
  // highlights the shortened name for shot 1.
  console->keys = {kDown, kEsc};
  EXPECT_EQ(GetFiles(0), 27);
  const auto& shot = console->shots.at(0);
  // The box reaches column 2; the name column holds 37 columns, names right-aligned in it.
  EXPECT_EQ(shot.At(5, 2).ch, 201);
  // RowUtf8 offsets count bytes, not cells: one space, three bytes for the frame, 30 spaces and
  // ten bytes for the name and colon make 44.
  EXPECT_EQ(shot.RowUtf8(8).substr(0, 44), " \u2551                              caf\xC3\xA9.gif:");
  EXPECT_EQ(shot.RowText(8).substr(32, 9), "caf\x82.gif:");  // code page 437's own é
  // The name too wide loses its middle and keeps its extension.
  EXPECT_EQ(shot.RowUtf8(9).substr(4, 41), " IMG_20240105_1234\u2026g_caption_added.jpg:");
  // The two wide characters take two cells each, so the colons stand one above the other.
  EXPECT_EQ(shot.RowUtf8(10).substr(0, 45), " \u2551                              \xE6\xBC\xA2\xE5\xAD\x97.gif:");
  EXPECT_EQ(shot.RowText(13).substr(2, 53), std::string(53, '\xCD'));  // the highlighted name fits
  // Highlighted, the shortened name stands whole on the bottom line of the box.
  EXPECT_NE(console->shots.at(1).RowUtf8(13).find("\u2550 " + camera + " \u2550"), std::string::npos)
      << console->shots.at(1).RowUtf8(13);
}

// Left (or BACKSPACE) in a file list goes to the folder above and lists its pictures there.
TEST_F(FilesTest, LeftGoesUpAndListsTheFolderAbove) {
  tree.File("up.gif", 1);
  tree.Dir("Sub");
  tree.File("Sub/down.gif", 2);
  std::filesystem::current_path(tree.Path("Sub"));
  // LEFT does not end the call: GetFiles lists the folder above and goes on reading keys, so the
  // return value comes from ESC.
  console->keys = {kLeft, kEsc};
  EXPECT_EQ(GetFiles(0), 27);
  EXPECT_NE(console->shots.at(0).RowText(8).find("down.gif:"), std::string::npos);
  EXPECT_NE(console->shots.at(1).RowText(8).find("up.gif:"), std::string::npos);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Root()));
  // szCwd has to move together with the process's own directory.
  EXPECT_EQ(std::string(szCwd), tree.Root());
}

// Names are cut to 12 bytes with ~ at the cut, and a short extension is kept: "abcdefghijkl.g"
// becomes nine letters, ~ and ".g". In the accented case the seventh byte would be the first half
// of a two-byte letter, so a second ~ takes its place and the length stays 12.
TEST(ListNames, Shortening) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"a.gif", "a.gif"},
      {"ABCDEFGH.TIF", "abcdefgh.tif"},
      {"abcdefghijklmnop", "abcdefghijk~"},
      {"abcdefghijkl.jpeg", "abcdefghijk~"},  // a long extension is not kept
      {"abcdefghijkl.g", "abcdefghi~.g"},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA0 la plage.gif", "\xC3\xA9t\xC3\xA9 ~~.gif"},  // no half character
  };
  for (const Case& c : cases) {
    FileRecord r;
    SetRecordName(r, c.name);
    std::string shown = r.szName;
    if (std::strlen(c.name) > 12) {
      EXPECT_EQ(shown.size(), 12u) << c.name;
    }
    // Shortening and lower-casing touch only szName; the full name must come back unchanged for
    // every case.
    EXPECT_EQ(RecordFileName(r), c.name);  // the file is opened by its own name
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST_F(FilesTest, EveryExtensionOfAFormatIsListedAndOnlyTheLastOneCounts) {
  // The last three names must be left out: .txt is the extension that counts in a.gif.txt, and .jp
  // and .tiffs only resemble known ones.
  for (const char* name : {"pic.jpeg", "scan.tiff", "x.jpe", "y.JPEG", "a.b.gif", "a.gif.txt", "x.jp", "x.tiffs"})
    tree.File(name, 1);
  console->keys = {kEsc};
  GetFiles(0);
  std::vector<std::string> listed;
  for (int i = 0; i < iNumberOfGraphicFiles; ++i) listed.push_back(platform::AsciiLower(RecordFileName(GraphicFiles[i])));
  // Sorted here so that the check depends on which files are listed and not on the list's own
  // order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a.b.gif", "pic.jpeg", "scan.tiff", "x.jpe", "y.jpeg"}));
}

}  // namespace
}  // namespace velk
