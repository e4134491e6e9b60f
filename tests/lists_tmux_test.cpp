// The lists in a real terminal (tmux) at 80x24, 80x25 and 132x43: names as they are on disk (case,
// UTF-8, escaped bytes, long names shortened and shown whole), natural order, and titles that keep
// their words. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lists_support.h"
#include "shell_command.h"
#include "tmux_pane.h"

namespace velk {
namespace {

using testing_support::ShellQuote;
using testing_support::Tmux;

struct PaneSize {
  int columns, rows;
};

// A camera folder's names: two that differ only in case, UTF-8, a byte that is not UTF-8, numbers
// that sort by value, and a name wider than the list's column at 80 columns.
constexpr const char* kLongName = "Holiday photo 2024 - the beach at sunset.gif";  // 44 columns

class ListsTmuxTest : public ::testing::TestWithParam<PaneSize> {
 protected:
  void SetUp() override {
    if (testing_support::Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    home = "home/Archives of the Summer 2024/kept for the family/and for the friends";
    tree.Dir(home);
    tree.Dir("My Pictures/Sub Folder");
    const std::string gif = VELK_TESTDATA "/gif-test-suite/all-blues.gif";
    std::filesystem::copy_file(VELK_TESTDATA "/pillow/jpeg/hopper.jpg", tree.Path("My Pictures/Cat.JPG"));
    std::filesystem::copy_file(VELK_TESTDATA "/bmpsuite/html/rgb24.jpg", tree.Path("My Pictures/cat.jpg"));
    for (const char* name : {"caf\xC3\xA9.gif", "img2.gif", "img10.gif", "bad\xE9name.gif", kLongName})
      std::filesystem::copy_file(gif, tree.Path(std::string("My Pictures/") + name));
  }
  std::string Command() {
    return "cd " + ShellQuote(tree.Path("My Pictures")) + " && LANG=C.UTF-8 VELK_HOME=" + ShellQuote(tree.Path(home)) +
           " VELK_DRIVES=" + ShellQuote("C=" + tree.Root()) + " TERM=xterm-256color " + VELK_BINARY +
           " -nomouse; echo VELK-EXIT $?; sleep 30";
  }
  bool Wide() const { return GetParam().columns >= 132; }
  testing::TempTree tree;
  std::string home;
};

// The terminal's line that holds `text`, or "".
std::string LineWith(const std::string& pane, const std::string& text) {
  size_t at = pane.find(text);
  if (at == std::string::npos) return "";
  size_t start = pane.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return pane.substr(start, pane.find('\n', at) - start);
}

TEST_P(ListsTmuxTest, NamesAsOnDiskInNaturalOrder) {
  Tmux tmux(Command(), GetParam().columns, GetParam().rows, "velk-lists");
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  // The status row keeps the folder's case.
  EXPECT_NE(tmux.Capture().find("Current directory:    " + tree.Path("My Pictures")), std::string::npos) << tmux.Capture();

  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  std::string list = tmux.Capture();
  size_t bad = list.find("bad\\xE9name.gif:"), cafe = list.find("caf\xC3\xA9.gif:"), upper = list.find("Cat.JPG:"),
         lower = list.find("cat.jpg:");
  ASSERT_NE(bad, std::string::npos) << list;
  EXPECT_LT(bad, cafe) << list;
  EXPECT_LT(cafe, upper) << list;
  EXPECT_LT(upper, lower) << list;  // two rows: the same name but for case
  // The long name: whole where the terminal is wide; else cut in its middle, its extension kept.
  std::string shortened = "Holiday photo 202\xE2\x80\xA6" "beach at sunset.gif:";
  EXPECT_NE(list.find(Wide() ? std::string(kLongName) + ":" : shortened), std::string::npos) << list;
  tmux.Keys("End");  // the last rows: img2 before img10
  ASSERT_TRUE(tmux.WaitFor("img10.gif:")) << tmux.Capture();
  list = tmux.Capture();
  EXPECT_LT(list.find("img2.gif:"), list.find("img10.gif:")) << list;
  tmux.Keys("Home");
  for (int i = 0; i < 4; ++i) tmux.Keys("Down");  // the long name, shortened: whole on the box's bottom line
  if (!Wide()) {
    ASSERT_TRUE(tmux.WaitFor(std::string("\xE2\x95\x90 ") + kLongName + " \xE2\x95\x90")) << tmux.Capture();
  }

  // Each of the two rows opens its own file.
  tmux.Keys("Home");
  tmux.Keys("Down");
  tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Current graphic file: Cat.JPG(128 X 128, 24 bit)")) << tmux.Capture();
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  for (int i = 0; i < 3; ++i) tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Current graphic file: cat.jpg(127 X 64, 24 bit)")) << tmux.Capture();

  // The directories keep their case too.
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Sub Folder"), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES", true)) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
}

TEST_P(ListsTmuxTest, TitlesKeepTheirWords) {
  Tmux tmux(Command(), GetParam().columns, GetParam().rows, "velk-lists-titles");
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();
  tmux.Keys("M-c");
  ASSERT_TRUE(tmux.WaitFor("CREATE ARCHIVE")) << tmux.Capture();
  tmux.Literal("summer");  // at most 8 letters
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("/summer.vlk")) << tmux.Capture();
  tmux.Keys("F6");
  ASSERT_TRUE(tmux.WaitFor("SPACEBAR to choose files")) << tmux.Capture();
  tmux.Keys("End");
  tmux.Keys("Space");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("1 file added")) << tmux.Capture();
  struct Title {
    const char* key;
    const char* words;
  } const titles[] = {{"F4", "ARCHIVE LIST FOR /"}, {"F5", "DELETE ARCHIVE FILES FROM /"},
                      {"F7", "EXTRACT FILES FROM /"}, {"F8", "VIEW FILES FROM /"}, {"M-d", "ADD DESCRIPTIONS FOR /"}};
  for (const Title& t : titles) {
    tmux.Keys(t.key);
    ASSERT_TRUE(tmux.WaitFor(t.words)) << t.key << "\n" << tmux.Capture();
    std::string top = LineWith(tmux.Capture(), t.words);
    // The path gives up its middle, in its own case; the words before it stay whole.
    EXPECT_NE(top.find("/.../and for the friends/summer.vlk\xE2\x95\x90"), std::string::npos) << top;
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor(t.words, true)) << tmux.Capture();
  }
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
}

// The keys the lists have beside the layout's: the filter, the orders, the hidden names, the help,
// going up, marking many, and F5's question, each in the real program at each size.
TEST_P(ListsTmuxTest, FilterOrderHiddenHelpUpMarksAndTheQuestion) {
  std::filesystem::copy_file(VELK_TESTDATA "/gif-test-suite/all-blues.gif", tree.Path("My Pictures/.secret.gif"));
  Tmux tmux(Command(), GetParam().columns, GetParam().rows, "velk-lists-keys");
  ASSERT_TRUE(tmux.WaitFor("F1: Change directory")) << tmux.Capture();

  // The filter: as it is typed, kept with RETURN, cleared with ESC; nothing matching says so.
  tmux.Keys("F2");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES")) << tmux.Capture();
  tmux.Literal("/img");
  ASSERT_TRUE(tmux.WaitFor(" 2 of 7 ")) << tmux.Capture();
  std::string list = tmux.Capture();
  EXPECT_NE(list.find("/img_"), std::string::npos) << list;
  EXPECT_EQ(list.find("Cat.JPG"), std::string::npos) << list;
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("/img_", true)) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(" /img "), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Cat.JPG:")) << tmux.Capture();
  tmux.Literal("/zzz");
  ASSERT_TRUE(tmux.WaitFor("Nothing matches.")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(" 0 of 7 "), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Cat.JPG:")) << tmux.Capture();

  // The orders, named on the frame; the hidden names.
  tmux.Literal("s");
  ASSERT_TRUE(tmux.WaitFor(" by size ")) << tmux.Capture();
  list = tmux.Capture();
  EXPECT_LT(list.find("Cat.JPG:"), list.find("cat.jpg:")) << list;  // 6,412 bytes before 2,319
  EXPECT_LT(list.find("cat.jpg:"), list.find("img2.gif:") == std::string::npos ? list.size() : list.find("img2.gif:")) << list;
  tmux.Literal("s");
  ASSERT_TRUE(tmux.WaitFor(" by date ")) << tmux.Capture();
  tmux.Literal("s");
  ASSERT_TRUE(tmux.WaitFor(" by type ")) << tmux.Capture();
  tmux.Literal("s");
  ASSERT_TRUE(tmux.WaitFor(" by type ", true)) << tmux.Capture();
  tmux.Literal(".");
  ASSERT_TRUE(tmux.WaitFor(".secret.gif:")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(" hidden shown "), std::string::npos) << tmux.Capture();
  tmux.Literal(".");
  ASSERT_TRUE(tmux.WaitFor(".secret.gif:", true)) << tmux.Capture();

  // The help: every key of the list, and the list as it was once it closes.
  tmux.Literal("?");
  ASSERT_TRUE(tmux.WaitFor("KEYS OF THIS LIST")) << tmux.Capture();
  std::string help = tmux.Capture();
  for (const char* key : {"PgUp PgDn", "RETURN", "Left BACKSPACE", "F9", "ESC", "filter"})
    EXPECT_NE(help.find(key), std::string::npos) << key << "\n" << help;
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor("KEYS OF THIS LIST", true)) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Cat.JPG:"), std::string::npos) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("GRAPHIC FILES", true)) << tmux.Capture();

  // Up and back: Left goes up, the highlight on the folder it came from (RETURN enters it again).
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES")) << tmux.Capture();
  tmux.Keys("Down");  // "..", Sub Folder
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("My Pictures/Sub Folder")) << tmux.Capture();
  tmux.Keys("Left");
  ASSERT_TRUE(tmux.WaitFor("My Pictures/Sub Folder", true)) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("My Pictures/Sub Folder")) << tmux.Capture();
  tmux.Keys("BSpace");
  ASSERT_TRUE(tmux.WaitFor("My Pictures/Sub Folder", true)) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("DIRECTORIES", true)) << tmux.Capture();

  // Marking many: SPACEBAR goes on, * turns the marks over, Ctrl-A marks all; the frame counts.
  tmux.Keys("M-c");
  ASSERT_TRUE(tmux.WaitFor("CREATE ARCHIVE")) << tmux.Capture();
  tmux.Literal("keys");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("/keys.vlk")) << tmux.Capture();
  tmux.Keys("F6");
  ASSERT_TRUE(tmux.WaitFor("SPACEBAR to choose files")) << tmux.Capture();
  tmux.Keys("Space");
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(" 2 marked, 2,174 bytes ")) << tmux.Capture();  // two GIFs of 1,087
  tmux.Literal("*");
  ASSERT_TRUE(tmux.WaitFor(" 5 marked, ")) << tmux.Capture();
  tmux.Keys("C-a");
  ASSERT_TRUE(tmux.WaitFor(" 7 marked, 14,166 bytes ")) << tmux.Capture();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("SPACEBAR to choose files", true)) << tmux.Capture();
  // RETURN with nothing marked adds the highlighted file (café.gif: the first name is not UTF-8).
  tmux.Keys("F6");
  ASSERT_TRUE(tmux.WaitFor("SPACEBAR to choose files")) << tmux.Capture();
  tmux.Keys("Down");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("1 file added to keys.vlk.")) << tmux.Capture();

  // F5 asks; N keeps the entry, Y deletes it.
  tmux.Keys("F5");
  ASSERT_TRUE(tmux.WaitFor("DELETE ARCHIVE FILES FROM")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Delete 1 entry from keys.vlk? Y/N")) << tmux.Capture();
  tmux.Literal("n");
  ASSERT_TRUE(tmux.WaitFor("Y/N", true)) << tmux.Capture();
  tmux.Keys("F4");
  ASSERT_TRUE(tmux.WaitFor("ARCHIVE LIST FOR")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find(".gif"), std::string::npos) << tmux.Capture();  // the entry is still there
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("ARCHIVE LIST FOR", true)) << tmux.Capture();
  tmux.Keys("F5");
  ASSERT_TRUE(tmux.WaitFor("DELETE ARCHIVE FILES FROM")) << tmux.Capture();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Y/N")) << tmux.Capture();
  tmux.Literal("y");
  ASSERT_TRUE(tmux.WaitFor("Y/N", true)) << tmux.Capture();
  tmux.Keys("F4");
  ASSERT_TRUE(tmux.WaitFor("There aren't any files in the archive.")) << tmux.Capture();
  tmux.Keys("Escape");
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("VELK-EXIT 0")) << tmux.Capture();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListsTmuxTest,
                         ::testing::Values(PaneSize{80, 24}, PaneSize{80, 25}, PaneSize{132, 43}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace velk
