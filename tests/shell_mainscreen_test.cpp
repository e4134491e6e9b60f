// The interactive main screen on a headless console: both panels cell by cell, the title
// highlight, the key table's checks, the move mode switch, start-up and shutdown, the break handler.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/temp_registry.h"
#include "lists/names.h"
#include "lists/records.h"
#include "lists_support.h"
#include "shell/break_handler.h"
#include "commands/main_commands.h"
#include "shell/dispatch.h"
#include "shell/mainscreen.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

using testing::Attr;
using testing::TestConsole;

// Rows 3 and 4 (directory and free space) depend on the machine and are checked on their own.
const char* const kHelpBoxScreen[25] = {
    "",
    "Current archive file: <NONE>",
    "*",
    "*",
    "", "", "", "", "", "", "", "", "",
    "     ╔═════Velk 1.1═════════════════════════════════════════════════════════╗",
    "     ║    F1: Change directory           ALT-D: Add descriptions to archive ║",
    "     ║    F2: Choose a graphic file      ALT-V: View current graphic file   ║",
    "     ║    F3: Choose an archive file     ALT-1: Convert graphic file to BMP ║",
    "     ║    F4: List contents of archive   ALT-2: Convert graphic file to GIF ║",
    "     ║    F5: Delete files from archive  ALT-3: Convert graphic file to JPG ║",
    "     ║    F6: Add files to archive       ALT-4: Convert graphic file to PCX ║",
    "     ║    F7: Extract files from archive ALT-5: Convert graphic file to TGA ║",
    "     ║    F8: View graphic from archive  ALT-6: Convert graphic file to TIF ║",
    "     ║ ALT-C: Create an archive file       DEL: Turn move mode on           ║",
    "     ╚══════════════════════════════════════════════════════════════════════╝",
    "       ALT-P: Print current graphic file ALT-S: Comments F9: Pictures ESC: Quit",
};

const char* const kButtonBoardScreen[25] = {
    "",
    "Current archive file: <NONE>",
    "*",
    "*",
    "", "", "", "", "", "", "", "", "",
    "     ╔═════CURRENT═════╗╔════════════ARCHIVING══════════════╗╔═CONVERT TO╗╔════╗",
    "  F1 ║Change directory ║║   Add files    ║    List files  ██║║ BMP ║ PCX ║║ P  ║",
    "     ╠═════════════════╣╠════════════════╬══════════════════╣╠═════╬═════╣║ R  ║",
    "  F2 ║Choose a graphic ║║ Extract files  ║      Create    ██║║ GIF ║ TGA ║║ I  ║",
    "     ╠═════════════════╣╠════════════════╬══════════════════╣╠═════╬═════╣║ N  ║",
    "  F3 ║Choose an archive║║  Delete files  ║ Add descriptions█║║ JPG ║ TIF ║║ T  ║",
    "     ╠═════════════════╣╚════════════════╩══════════════════╝╚═════╩═════╝╚════╝",
    " DEL ║Move mode is off ║╔═════════════VIEWING═══════════════╗             ALT-P",
    "     ╚═════════════════╝║Current graphic█║ From an archive██║",
    "     ╔════╗             ╚════════════════╩══════════════════╝",
    " ESC ║QUIT║    Current graphic file: <NONE>",
    "     ╚════╝    Velk 1.1  ? or F12: every key",
};

// One cell and the colour it must have. Row and column count from 1, unlike the offsets given to
// substr on RowText: column 50 is offset 49. Characters are code page 437 bytes, so 201 is ╔ and
// 219 is █.
struct Spot {
  int row, column;
  int character;  // 0: any
  uint8_t attr;
};

// Sets up a session on a headless console. A test that needs a second, independent session calls
// SetUp() again itself: that installs the console anew and resets the globals, but the directory
// tree stays, with any files made in it.
class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = &testing::InstallTestConsole();
    // With this on, the console keeps a copy of the screen at each key read. So shots[0] is the
    // screen before the first key took effect, and shots[n] shows the result of the first n keys.
    console->snapshot = true;
    testing::ResetGlobals(-1);
    tree.Dir("c/pics/old");
    tree.Dir("home");
    drives = std::make_unique<testing::ScopedEnv>("VELK_DRIVES", "C=" + tree.Path("c"));
    // This is the start-up directory of the session, the one that must be current again after
    // shutdown.
    std::filesystem::current_path(tree.Path("c/pics"));
    std::snprintf(szVelkDir, sizeof szVelkDir, "%s", tree.Path("home").c_str());
  }
  // Runs a whole session: the keys, then ESC on the main screen.
  // Without keys, ESC comes from the clock (escAtMs, timedKeys) instead.
  void Run(std::deque<int> keys, bool mouse = false) {
    console->mousePresent = mouse;
    // An ESC in the queue would be read at once and end the session before any idle pass. It is
    // therefore left out when no keys were given and the clock supplies the ending.
    if (!keys.empty() || (!console->escAtMs && console->timedKeys.empty())) keys.push_back(kEsc);
    console->keys = keys;
    EXPECT_EQ(InteractiveSession(), 0);
  }
  // Compares a whole screen as text. The cells hold one byte each but the golden lines are UTF-8,
  // so each byte is converted first; column offsets are only meaningful on RowText, not on the
  // converted string.
  void ExpectScreen(const platform::CellBuffer& shot, const char* const golden[25]) {
    for (int row = 1; row <= 25; ++row) {
      std::string text;
      for (unsigned char ch : shot.RowText(row)) text += platform::Cp437ToUtf8(ch);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (std::string(golden[row - 1]) == "*") continue;
      EXPECT_EQ(text, golden[row - 1]) << "row " << row;
    }
  }
  // Checks the colours that ExpectScreen ignores. The character is compared too unless it is 0,
  // which guards against a colour being right on a cell that has shifted.
  void ExpectSpots(const platform::CellBuffer& shot, std::initializer_list<Spot> spots) {
    for (const Spot& s : spots) {
      if (s.character) {
        EXPECT_EQ(shot.At(s.row, s.column).ch, s.character) << s.row << "," << s.column;
      }
      EXPECT_EQ(shot.At(s.row, s.column).attr, s.attr) << s.row << "," << s.column;
    }
  }
  TestConsole* console = nullptr;
  testing::TempTree tree;
  std::unique_ptr<testing::ScopedEnv> drives;
};

TEST_F(MainScreenTest, HelpBoxScreen) {
  Run({});
  EXPECT_EQ(iMouse, 0);
  const auto& shot = console->shots.at(0);
  ExpectScreen(shot, kHelpBoxScreen);
  EXPECT_EQ(shot.RowText(3).substr(0, 22 + tree.Root().size()),
            "Current directory:    " + tree.Root());
  EXPECT_EQ(shot.RowText(4).substr(0, 22), "Available disk space: ");
  ExpectSpots(shot, {
                        {2, 1, 'C', Attr(12, 0)},   {3, 1, 'C', Attr(10, 0)},  {4, 1, 'A', Attr(15, 0)},
                        {14, 6, 201, Attr(9, 0)},   {24, 77, 188, Attr(9, 0)}, {14, 12, 'V', Attr(9, 0)},
                        {14, 19, '1', Attr(9, 0)},  {15, 11, 'F', Attr(11, 0)}, {15, 15, 'C', Attr(14, 0)},
                        {15, 42, 'A', Attr(11, 0)}, {15, 49, 'A', Attr(14, 0)}, {23, 8, 'A', Attr(11, 0)},
                        {23, 44, 'D', Attr(11, 0)}, {23, 64, 'o', Attr(14, 0)},
                    });
  EXPECT_FALSE(shot.cursorVisible);
}

TEST_F(MainScreenTest, ButtonBoardScreen) {
  Run({}, true);
  EXPECT_EQ(iMouse, 1);
  const auto& shot = console->shots.at(0);
  ExpectScreen(shot, kButtonBoardScreen);
  // A button's last column may be the full block 219, drawn with the button's colour as
  // foreground: at 15,59 it is 4 on 0, continuing the 15 on 4 of the cells before it. Comparing
  // text alone would not notice a wrong colour there.
  ExpectSpots(shot, {
                        {14, 6, 201, Attr(15, 0)},  {14, 12, 'C', Attr(15, 0)}, {15, 7, 'C', Attr(15, 2)},
                        {15, 23, ' ', Attr(15, 2)}, {16, 6, 204, Attr(15, 0)},  {21, 7, 'M', Attr(15, 2)},
                        {15, 26, ' ', Attr(15, 4)}, {15, 59, 219, Attr(4, 0)},  {17, 43, ' ', Attr(15, 4)},
                        {14, 38, 'A', Attr(15, 0)}, {20, 42, 202, Attr(15, 0)}, {22, 26, 'C', Attr(15, 1)},
                        {22, 41, 219, Attr(1, 0)},  {21, 39, 'V', Attr(15, 0)}, {23, 42, 202, Attr(15, 0)},
                        {24, 7, 'Q', Attr(0, 3)},   {23, 6, 201, Attr(15, 0)},  {15, 63, ' ', Attr(15, 5)},
                        {19, 69, ' ', Attr(15, 5)}, {14, 64, 'C', Attr(15, 0)}, {20, 68, 202, Attr(15, 0)},
                        {18, 74, 185, Attr(15, 0)}, {24, 16, 'C', Attr(15, 0)}, {25, 16, 'V', Attr(9, 0)},
                    });
  EXPECT_TRUE(console->mouseCursorVisible == false);  // hidden again at shutdown
}

TEST_F(MainScreenTest, TitleHighlightWalksOnTheClock) {
  console->escAtMs = 45;  // three idle passes of 15 ms
  Run({});
  const auto& shot = console->shots.at(0);
  // Each idle pass moves the white letter on by one, starting with the first. Pass n lights index
  // (n - 1) mod 8: the third pass gives 2, and the ninth, in the session below, gives 0 again.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(shot.At(14, 12 + i).attr, Attr(i == 2 ? 15 : 9, 0)) << "letter " << i;

  SetUp();
  console->escAtMs = 8 * 15 + 15;  // once round and one more: the first letter again
  Run({}, true);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(console->shots.at(0).At(25, 16 + i).attr, Attr(i == 0 ? 15 : 9, 0)) << "letter " << i;
}

// The highlight sweeps twice along the title, then rests light blue until the next sweep is due,
// so an idle screen writes next to nothing to the terminal; a remote terminal gets no sweeps.
TEST_F(MainScreenTest, TitleRestsBetweenSweepsAndStaysStillWhenRemote) {
  auto titleAttrs = [&](int whiteLetter) {
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(console->shots.at(0).At(14, 12 + i).attr, Attr(i == whiteLetter ? 15 : 9, 0)) << "letter " << i;
  };
  console->escAtMs = 2000;
  Run({});
  titleAttrs(-1);

  SetUp();
  console->escAtMs = kSweepSteps * 15 + kSweepRestMs + 30;  // three steps into the next sweep
  Run({});
  titleAttrs(2);

  SetUp();
  testing::ScopedEnv remote("SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22");
  console->escAtMs = 45;
  Run({});
  titleAttrs(-1);
}

// `?` and F12 show every key of the command table, and F9 of the lists, in a box over either
// panel; the next key closes it and the screen is as it was.
TEST_F(MainScreenTest, KeyBoxNamesEveryCommand) {
  for (int key : {static_cast<int>('?'), static_cast<int>(kF12)})
    for (bool mouse : {false, true}) {
      SCOPED_TRACE(std::to_string(key) + (mouse ? " with a mouse" : ""));
      SetUp();
      Run({key, 'x'}, mouse);
      ASSERT_EQ(console->shots.size(), 3u);
      const platform::CellBuffer& box = console->shots[1];
      auto rowWith = [&](const std::string& name, const std::string& text) {
        for (int row = 1; row <= 25; ++row) {
          std::string line = box.RowText(row);
          size_t at = line.find(name + " ");
          if (at != std::string::npos && line.find(text, at) != std::string::npos) return true;
        }
        return false;
      };
      for (const MainCommand& c : MainCommands()) {
        std::string help = c.key == kDel ? "Turn move mode on" : c.help;
        EXPECT_TRUE(c.key == kF12 || rowWith(c.key == '?' ? "? F12" : c.keyName, help)) << c.keyName;
      }
      EXPECT_TRUE(rowWith("F9", "Pictures in lists off/on"));
      EXPECT_TRUE(console->shots[2].cells == console->shots[0].cells);
    }
}

// With the mouse, the row right of the title names the key of the button the pointer rests on
// (every button, also those with no room for their key beside them), and else where every key is.
TEST_F(MainScreenTest, TheButtonUnderThePointerNamesItsKey) {
  struct Case {
    int row, column;
    const char* hint;
  } const cases[] = {
      {15, 30, "F6: Add files to archive"},       {19, 50, "ALT-D: Add descriptions to archive"},
      {17, 65, "ALT-2: Convert graphic file to GIF"}, {17, 77, "ALT-P: Print current graphic file"},
      {21, 10, "DEL: Turn move mode on"},         {22, 65, "? or F12: every key"},  // no GIF: no button
      {8, 40, "? or F12: every key"},
  };
  for (const Case& c : cases) {
    SetUp();
    console->pointer = std::make_pair(c.row, c.column);
    console->escAtMs = 30;
    Run({}, true);
    std::string row25 = console->shots.at(0).RowText(25).substr(25);
    EXPECT_EQ(row25.substr(0, row25.find_last_not_of(' ') + 1), c.hint) << c.row << "," << c.column;
  }
}

TEST_F(MainScreenTest, NoLetterStaysWhileACommandRuns) {
  // After two idle passes the second letter is white; F3 then finds no archive and shows a box.
  console->timedKeys = {{30, kF3}, {30, kSpace}, {30, kEsc}};
  // The timed list ends with its own ESC, so Run() adds none.
  Run({});
  const auto& box = console->shots.at(1);  // while the message waits for its key
  for (int i = 0; i < 8; ++i) EXPECT_EQ(box.At(14, 12 + i).attr, Attr(9, 0)) << "letter " << i;
  EXPECT_NE(box.RowText(8).find("No archive files exist."), std::string::npos);
}

TEST_F(MainScreenTest, MissingChoices) {
  const char* archive = "You haven't chosen an archive file yet.";
  const char* graphic = "You haven't chosen a graphic file yet.";
  struct Case {
    int key;
    const char* message;
  } cases[] = {
      {kF4, archive},   {kF5, archive},   {kF6, archive},   {kF7, archive},   {kF8, archive},
      {kAltD, archive}, {kAltV, graphic}, {kAlt1, graphic}, {kAlt2, graphic}, {kAlt3, graphic},
      {kAlt4, graphic}, {kAlt5, graphic}, {kAlt6, graphic}, {kAltP, graphic}, {kAltS, graphic},
  };
  for (const Case& c : cases) {
    SetUp();
    Run({c.key, kSpace});
    // One copy as the command key is read, one as SPACE is read with the box up, and one as the
    // final ESC is read. The indexing below relies on all three.
    ASSERT_GE(console->shots.size(), 3u) << c.key;
    const auto& box = console->shots[1];
    EXPECT_NE(box.RowText(8).find(c.message), std::string::npos) << c.key;
    EXPECT_EQ(box.RowText(7).substr(37, 6), "ERROR!") << c.key;
    EXPECT_EQ(console->shots[2].RowText(8), std::string(80, ' ')) << c.key;  // wiped afterwards
    // The box rings once. That makes the bell count a test for "no message box" in the loop below.
    EXPECT_EQ(console->bells, 1) << c.key;
  }
  // These need nothing: no message box.
  for (int key : {kAltC, kDel}) {
    SetUp();
    Run({key});
    EXPECT_EQ(console->bells, 0) << key;
  }
}

TEST_F(MainScreenTest, MoveModeSwitchOnBothPanels) {
  // With the added ESC there are three copies: mode off, on, and off again.
  Run({kDel, kDel});
  ASSERT_EQ(console->shots.size(), 3u);
  EXPECT_EQ(console->shots[1].RowText(23).substr(48, 18), "Turn move mode off");
  EXPECT_EQ(console->shots[1].At(23, 64).attr, Attr(14, 0));
  // The trailing blank is part of the label: without it the last letter of "off" would stay behind
  // "on".
  EXPECT_EQ(console->shots[2].RowText(23).substr(48, 18), "Turn move mode on ");
  EXPECT_EQ(console->shots[2].RowText(23), console->shots[0].RowText(23));

  SetUp();
  Run({kDel, kDel}, true);
  // The button states the present mode, where the help box names what the key will do next. After
  // one DEL the first says "is on" and the second "Turn move mode off".
  EXPECT_EQ(console->shots[1].RowText(21).substr(6, 17), "Move mode is on  ");
  EXPECT_EQ(console->shots[1].At(21, 20).attr, Attr(15, 2));
  EXPECT_EQ(console->shots[2].RowText(21), console->shots[0].RowText(21));
}

TEST_F(MainScreenTest, QuitButtonEndsTheRun) {
  console->mousePresent = true;
  // Row 24, column 8 is the U of QUIT. The session is started directly, because Run() would queue
  // an ESC that could end it even if the click did nothing.
  console->Click(24, 8);
  console->keys.clear();
  EXPECT_EQ(InteractiveSession(), 0);
  EXPECT_TRUE(console->shots.empty());  // no key was read: the click was ESC
}

TEST_F(MainScreenTest, ShutdownRestoresTheStartUpDirectory) {
  unsetenv("VELKTMP");
  // F1, into old, leave the chooser there, then leave the program.
  Run({kF1, kDown, kReturn, kEsc});
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("c/pics")));
  ASSERT_NE(getenv("VELKTMP"), nullptr);
  EXPECT_EQ(std::string(getenv("VELKTMP")), tree.Path("c/pics"));
  // While old was current the directory line said so.
  const auto& inside = console->shots.at(3);
  // (the work area starts at column 50 of row 3, so while a list is up a long path loses folders
  // from its middle, never its end: a cut path would name another folder)
  std::string shown = ShortenPath(tree.Path("c/pics/old"), 49 - 22);
  ASSERT_LE(shown.size(), 27u);
  EXPECT_EQ(shown.substr(shown.size() - 8), "pics/old");
  EXPECT_EQ(inside.RowText(3).substr(22, shown.size()), shown);
  EXPECT_EQ(inside.RowText(3).substr(22 + shown.size(), 49 - 22 - shown.size()),
            std::string(49 - 22 - shown.size(), ' '));
  EXPECT_TRUE(testing::Screen().cursorVisible);
  EXPECT_EQ(testing::Screen().RowText(14), std::string(80, ' '));  // the screen was reset
}

// Builds an archive byte by byte. After the name come a zero byte and a byte holding 2, matching
// the two entries. Each entry is a 12-byte name padded with NULs, the stored and old sizes in
// three bytes each with the high byte first (3100 is 00 0C 1C), 21 zero bytes, and then the data.
std::string ArchiveBytes() {
  std::string a = "Velk1.1";
  a += '\0';
  a += '\2';
  auto entry = [&](const std::string& name, int stored, int old) {
    std::string e = name;
    e.resize(12, '\0');
    for (int v : {stored, old}) {
      e += static_cast<char>(v >> 16);
      e += static_cast<char>((v >> 8) & 0xFF);
      e += static_cast<char>(v & 0xFF);
    }
    e += '\0';
    e += std::string(20, '\0');
    // The data must be exactly as long as the stored size says, since the next entry follows
    // without a gap.
    e += std::string(static_cast<size_t>(stored), 'z');
    a += e;
  };
  // This entry is larger stored than it was before, and it comes first although its name sorts
  // second. Both matter to the figures and the order expected in the list.
  entry("b.gif", 3100, 3000);
  entry("a.bmp", 400, 1000);
  return a;
}

TEST_F(MainScreenTest, ChooseAnArchiveAndListIt) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the session opens it. It goes into the home directory, where F3 looks, not into the
  // current one.
  std::ofstream(tree.Path("home/pics.vlk"), std::ios::binary) << ArchiveBytes();
  Run({kF3, kReturn, kF4, kEsc});
  const std::string path = tree.Path("home") + "/pics.vlk";
  EXPECT_EQ(std::string(szChosenArchiveFile), path);
  const auto& list = console->shots.at(3);         // the contents view waiting for ESC
  const std::string title = "ARCHIVE LIST FOR " + path;
  EXPECT_NE(list.RowText(5).find(title), std::string::npos) << list.RowText(5);
  EXPECT_EQ(list.RowText(8).substr(3, 12), "       a.bmp");
  EXPECT_EQ(list.RowText(9).substr(3, 12), "       b.gif");
  // a.bmp saves 600 of its 1,000 bytes. b.gif grew by 100 but counts as saving nothing, so the
  // total is 600 of 4,000, or 15.0 %; counting the growth would give 500 and 12.5 %.
  EXPECT_EQ(list.RowText(4).substr(54, 19), "        600(15.0 %)");
  EXPECT_EQ(list.RowText(2).substr(0, 30), "Current archive file: pics.vlk");
}

TEST(Dispatch, ConversionTargets) {
  struct Case {
    const char* name;
    int key;
    const char* target;
  } cases[] = {
      {"photo.gif", kAlt3, "photo.jpg"}, {"scan", kAlt1, "scan.bmp"}, {"a.b.pcx", kAlt5, "a.b.tga"},
      {"a.gif", kAlt2, "a.gif"},         {"x.bmp", kAlt4, "x.pcx"},   {"x.bmp", kAlt6, "x.tif"},
      // The whole base name up to its last dot, in its own case; the folder is left behind.
      {"photo.2024.01.jpg", kAlt5, "photo.2024.01.tga"}, {"IMG_0001.JPG", kAlt1, "IMG_0001.bmp"},
      {"/my.pics/scan", kAlt6, "scan.tif"}, {"/pics/.hidden", kAlt2, ".hidden.gif"},
      {"../sub.dir/Holiday photo - beach.jpeg", kAlt4, "Holiday photo - beach.pcx"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConversionTarget(c.name, c.key), c.target) << c.name;
}

TEST(StatusLines, SizesAndDiskFree) {
  // The values lie on both sides of the points where a comma is added, with zero and a negative
  // among them. Those beyond 32 bits, below, are compared with written-out text instead.
  for (int32_t v : {0, 999, 1000, 12345, 1234567, 100, 1000000, 999999999, -1234})
    EXPECT_EQ(CommaText(v), SprintfComma(v)) << v;
  EXPECT_EQ(CommaText(84581552128LL), "84,581,552,128");
  EXPECT_EQ(CommaText(2147483648LL), "2,147,483,648");

  testing::InstallTestConsole();
  ShowDiskFree();
  std::string row = testing::Screen().RowText(4);
  EXPECT_EQ(row.substr(0, 22), "Available disk space: ");
  // The figure depends on the machine, so it is enough that some digit follows the label.
  EXPECT_NE(row.find_first_of("0123456789", 22), std::string::npos);
  EXPECT_EQ(testing::AttrAt(4, 1), Attr(15, 0));
}

// Passed to the handler as its restore step. It leaves a file because the parent process can't see
// the child's memory, and it keeps to plain system calls, which may be made while a signal is
// being handled.
void MarkRestored() {
  int fd = open("restored", O_CREAT | O_WRONLY, 0644);
  if (fd >= 0) close(fd);
}

TEST(BreakHandler, DeletesTheTemporaryFileRestoresAndEnds) {
  testing::TempTree tree;
  tree.File("ABCDEFGH", 3);
  tree.File("KEEPME", 3);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::RegisterTemp("ABCDEFGH");
    InstallBreakHandler(MarkRestored);
    raise(SIGINT);
    _exit(7);  // not reached: the break ends the program
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGINT);
  }
  EXPECT_FALSE(std::filesystem::exists(tree.Path("ABCDEFGH")));
  EXPECT_TRUE(std::filesystem::exists(tree.Path("KEEPME")));
  EXPECT_TRUE(std::filesystem::exists(tree.Path("restored")));
}

TEST(BreakHandler, RemovedAfterTheSession) {
  testing::TempTree tree;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallBreakHandler(MarkRestored);
    RemoveBreakHandler();
    raise(SIGINT);
    _exit(7);  // not reached: the break still ends the program
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_FALSE(std::filesystem::exists(tree.Path("restored")));  // the terminal's restore is out
}

// A conversion says what it wrote, in the work area, until the next key (which then acts as
// always) or until a few seconds have passed.
TEST_F(MainScreenTest, AConversionSaysWhatItWroteUntilTheNextKeyOrAMoment) {
  std::filesystem::copy_file(VELK_TESTDATA "/bmpsuite/g/rgb24.bmp", tree.Path("c/pics/rgb.bmp"));
  // F2 and RETURN choose the one picture, ALT-2 converts it and SPACE dismisses the notice. Copy 3
  // is therefore the screen with the notice, and copy 4, taken at the added ESC, the screen after
  // it.
  Run({kF2, kReturn, kAlt2, kSpace});
  auto size = std::filesystem::file_size(tree.Path("c/pics/rgb.gif"));
  std::string digits = CommaText(static_cast<int64_t>(size));
  // Any blanks that pad the figure are cut, as the notice puts it straight after the bracket.
  const std::string text = "rgb.gif written (" + digits.substr(digits.find_first_not_of(' ')) + " bytes).";
  const auto& noticed = console->shots.at(3);  // as SPACE was read
  EXPECT_NE(noticed.RowText(8).find(text), std::string::npos) << noticed.RowText(8) << " / " << text;
  EXPECT_NE(noticed.RowText(7).find("INFORMATION"), std::string::npos);
  for (int row = 7; row <= 9; ++row)  // gone with SPACE
    EXPECT_EQ(console->shots.at(4).RowText(row), std::string(80, ' ')) << row;

  // The same console goes on into a second session, so the old copies are dropped to keep them
  // apart from the new ones.
  console->shots.clear();
  // The first three keys come at once and ESC only at 100,000 ms on the console's clock. No key
  // arrives in between, so only the passing of time can have removed the notice.
  console->timedKeys = {{0, kF2}, {0, kReturn}, {0, kAlt2}, {100000, kEsc}};
  Run({});
  EXPECT_EQ(console->shots.back().RowText(8), std::string(80, ' '));  // gone after a moment
}

}  // namespace
}  // namespace velk
