// The interactive program in a real terminal (tmux): start, walk a directory, choose a picture,
// leave; the terminal must be as it was before. Skipped where tmux is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lists_support.h"
#include "shell_command.h"
#include "tmux_pane.h"

namespace velk {
namespace {

using testing_support::Shell;
using testing_support::ShellQuote;
using testing_support::Tmux;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The terminal settings that the pane's shell records after velk has gone, once they are written.
std::string SettingsAfter(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string s;
  while ((s = Slurp(path)).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return s;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    tree.Dir("home");
    tree.Dir("pics");
    tree.Dir("pics/old");
    std::filesystem::copy_file(VELK_TESTDATA "/gif-test-suite/all-blues.gif", tree.Path("pics/blue.gif"));
    std::filesystem::copy_file(VELK_TESTDATA "/bmpsuite/g/rgb24.bmp", tree.Path("pics/rgb.bmp"));
  }
  // A shell in the pane that records the terminal settings, runs velk and records them again.
  std::string Command(const std::string& arguments, const std::string& environment = "") {
    // The shell catches Ctrl-C for itself (a trap is not inherited), so it outlives a break of velk.
    return "trap : INT; cd " + ShellQuote(tree.Root()) + " && stty -g > before && " + environment + "VELK_HOME=" + ShellQuote(tree.Path("home")) +
           " VELK_DRIVES=" + ShellQuote("C=" + tree.Root()) + " TERM=xterm-256color " + VELK_BINARY + " " +
           arguments + "; echo \"VELK-EXIT $?\"; stty -g > after; sleep 30";
  }
  testing::TempTree tree;
};

TEST_F(TmuxTest, WalkChooseAndLeave) {
  Tmux tmux(Command("-nomouse"));
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Velk 1.1"), std::string::npos);

  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES")) << tmux.Capture();
  tmux.Keys("Down");  // home, pics: the root of drive C: has no ".."
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("/pics")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("old")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES", true)) << tmux.Capture();

  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  std::string list = tmux.Capture();
  EXPECT_LT(list.find("blue.gif"), list.find("rgb.bmp")) << list;
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Current graphic file: blue.gif(16 X 16, 8 bit)")) << tmux.Capture();

  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
  EXPECT_EQ(SettingsAfter(tree.Path("after")), Slurp(tree.Path("before")));  // the terminal is restored
  EXPECT_EQ(tmux.Capture().find("F1: Change directory"), std::string::npos);  // the screen is gone
}

TEST_F(TmuxTest, CtrlCEndsTheRunAndRestoresTheTerminal) {
  Tmux tmux(Command("-nomouse"));
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 130")) << tmux.Capture();  // ended by the signal
  EXPECT_EQ(SettingsAfter(tree.Path("after")), Slurp(tree.Path("before")));
  EXPECT_EQ(tmux.Capture().find("F1: Change directory"), std::string::npos);
}

// The terminal's size: 80x24 (the common default: one row of the screen's 25 is left out, so the
// clicks land one row higher), 80x25, and a large one (the screen at the top left).
struct PaneSize {
  int columns, rows;
};

class TmuxSizeTest : public TmuxTest, public ::testing::WithParamInterface<PaneSize> {
 protected:
  // The terminal row that shows the screen's row `row`.
  int Row(int row) const { return GetParam().rows == 24 ? row - 1 : row; }
};

TEST_P(TmuxSizeTest, TheSameWithTheMouse) {
  Tmux tmux(Command(""), GetParam().columns, GetParam().rows);
  ASSERT_TRUE(tmux.WaitFor("Hit any key to continue.")) << tmux.Capture();  // the memory report
  // RETURN and F1 in one write: the F1 read with the RETURN that ends the report is not lost.
  tmux.Literal("\r\x1bOP");
  ASSERT_TRUE(tmux.WaitFor("Click to change")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("QUIT")) << tmux.Capture();  // the button board: a mouse was found
  EXPECT_NE(tmux.Capture().find("Current archive file: <NONE>"), std::string::npos) << tmux.Capture();
  tmux.Click(Row(9), 40);   // pics: one click enters it
  ASSERT_TRUE(tmux.WaitFor("old")) << tmux.Capture();
  tmux.Click(Row(7), 35);   // the close button
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES", true)) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Velk 1.1"), std::string::npos);  // the last row is there

  tmux.Click(Row(17), 10);  // Choose a graphic
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  tmux.Click(Row(9), 40);   // the second file
  ASSERT_TRUE(tmux.WaitFor("Current graphic file: rgb.bmp(127 X 64, 24 bit)")) << tmux.Capture();

  tmux.Click(Row(24), 8);   // QUIT
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
  EXPECT_EQ(SettingsAfter(tree.Path("after")), Slurp(tree.Path("before")));
}

// The keyboard at each size: a name corrected with Home and an arrow in the input box, a jump in
// a list, and the notice that says what F6 did.
TEST_P(TmuxSizeTest, EditJumpAndNotice) {
  Tmux tmux(Command("-nomouse"), GetParam().columns, GetParam().rows);
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  tmux.Keys("M-c");
  ASSERT_TRUE(tmux.WaitFor("CREATE ARCHIVE")) << tmux.Capture();
  tmux.Literal("dmo");
  tmux.Keys("Home");
  tmux.Keys("Right");
  tmux.Literal("e");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("/home/demo.vlk")) << tmux.Capture();
  EXPECT_TRUE(std::filesystem::exists(tree.Path("home/demo.vlk")));

  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES")) << tmux.Capture();
  tmux.Literal("p");  // the first name with p: pics
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("old")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES", true)) << tmux.Capture();

  tmux.Keys("F6");
  ASSERT_TRUE(tmux.WaitFor("SPACEBAR to choose files")) << tmux.Capture();
  tmux.Keys("End");    // rgb.bmp, the last
  tmux.Keys("Space");
  tmux.Keys("Home");   // blue.gif
  tmux.Keys("Space");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("2 files added to demo.vlk.")) << tmux.Capture();
  tmux.Keys("Escape");  // the notice goes with the key, which then acts: the program ends
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
}

// Each of `texts` stands somewhere on `screen`.
void ExpectShows(const std::string& screen, std::initializer_list<const char*> texts) {
  for (const char* text : texts) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
}

// The keys at each size: the button board names its keys where there is room beside the buttons,
// and the key of the button under the pointer on the row right of the title;
// `?` and F12 open the box of every key over the screen and any key closes it again; the -nomouse
// legend names ESC, ALT-S and F9. The title's highlight sweeps after a key and then writes nothing
// while the screen is idle, and nothing at all on a remote terminal.
TEST_P(TmuxSizeTest, KeysHelpAndAQuietTitle) {
  // The bytes the program writes to the terminal in `ms` milliseconds after `keys`.
  auto writtenAfter = [&](Tmux& tmux, const std::string& keys, int ms) {
    const std::string bytes = tree.Path("bytes");
    std::filesystem::remove(bytes);
    tmux.Pipe(bytes);
    if (!keys.empty()) tmux.Literal(keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    tmux.StopPipe();
    std::error_code error;
    auto size = std::filesystem::file_size(bytes, error);
    return error ? 0 : size;
  };
  {
    Tmux tmux(Command(""), GetParam().columns, GetParam().rows);
    ASSERT_TRUE(tmux.WaitFor("Hit any key to continue.")) << tmux.Capture();
    tmux.Literal("\r");
    ASSERT_TRUE(tmux.WaitFor("? or F12: every key")) << tmux.Capture();
    std::string board = tmux.Capture();
    ExpectShows(board, {"  F1 ║Change directory ║", "  F3 ║Choose an archive║", " DEL ║Move mode is off ║",
                        " ESC ║QUIT║", "═╗             ALT-P", "Velk 1.1  ? or F12: every key"});

    tmux.Literal("?");
    ASSERT_TRUE(tmux.WaitFor("KEYS OF THE MAIN SCREEN")) << tmux.Capture();
    ExpectShows(tmux.Capture(), {"F1    Change directory", "ALT-S View the comments of a GIF", "ESC   Quit Velk",
                                 "? F12 Show every key", "F9    Pictures in lists off/on", "Any key or click closes"});
    tmux.Literal("x");
    ASSERT_TRUE(tmux.WaitFor("KEYS OF THE MAIN SCREEN", true)) << tmux.Capture();
    EXPECT_EQ(tmux.Capture(), board);
    tmux.Keys("F12");
    ASSERT_TRUE(tmux.WaitFor("KEYS OF THE MAIN SCREEN")) << tmux.Capture();
    tmux.Keys("Escape");  // closes the box, not the program
    ASSERT_TRUE(tmux.WaitFor("KEYS OF THE MAIN SCREEN", true)) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("VELK-EXIT"), std::string::npos);

    // The pointer moved onto a button (SGR motion without a button): its key and what it does.
    auto pointAt = [&](int row, int column) {
      tmux.Literal("\x1b[<35;" + std::to_string(column) + ";" + std::to_string(Row(row)) + "M");
    };
    pointAt(15, 30);
    EXPECT_TRUE(tmux.WaitFor("Velk 1.1  F6: Add files to archive")) << tmux.Capture();
    pointAt(17, 65);
    EXPECT_TRUE(tmux.WaitFor("Velk 1.1  ALT-2: Convert graphic file to GIF")) << tmux.Capture();
    pointAt(8, 40);
    EXPECT_TRUE(tmux.WaitFor("Velk 1.1  ? or F12: every key")) << tmux.Capture();

    // A sweep after a key, then quiet.
    EXPECT_GT(writtenAfter(tmux, "x", 1500), 100u);
    EXPECT_EQ(writtenAfter(tmux, "", 1500), 0u);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
  }
  {
    Tmux tmux(Command("-nomouse", "SSH_CONNECTION='192.0.2.1 50000 192.0.2.2 22' "), GetParam().columns,
              GetParam().rows);
    ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("ALT-P: Print current graphic file ALT-S: Comments F9: Pictures ESC: Quit"),
              std::string::npos)
        << tmux.Capture();
    EXPECT_LT(writtenAfter(tmux, "x", 1000), 50u);  // the hidden cursor's move at most: no sweep
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TmuxSizeTest,
                         ::testing::Values(PaneSize{80, 24}, PaneSize{80, 25}, PaneSize{132, 43}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace velk
