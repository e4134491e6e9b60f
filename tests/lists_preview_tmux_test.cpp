// The preview in a real terminal (tmux), drawn in true-colour half blocks: the highlighted
// picture's colours where they belong beside the list, a new picture when the highlight moves,
// the picture laid out again after a resize, and nothing of it left when the list closes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics_show_support.h"
#include "many_scans_jpeg.h"
#include "process_util.h"

namespace velk {
namespace {

using namespace testing_support;

// One cell of the pane as `capture-pane -e` reports it: its character and, where set in true
// colour, its foreground and background.
struct PaneCell {
  std::string ch;
  int fg = -1, bg = -1;  // 0xRRGGBB, -1 when not a true colour
};

std::vector<std::vector<PaneCell>> ParsePane(const std::string& text) {
  std::vector<std::vector<PaneCell>> rows(1);
  int fg = -1, bg = -1;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> p;
        std::string params = text.substr(i + 2, end - i - 2);
        size_t at = 0;
        while (at <= params.size()) {
          size_t semi = params.find(';', at);
          if (semi == std::string::npos) semi = params.size();
          p.push_back(semi > at ? std::stoi(params.substr(at, semi - at)) : 0);
          at = semi + 1;
        }
        for (size_t k = 0; k < p.size(); ++k) {
          if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            k += 4;
          } else if (p[k] == 0) {
            fg = bg = -1;
          } else if ((p[k] >= 30 && p[k] <= 39) || (p[k] >= 90 && p[k] <= 97)) {
            fg = -1;
          } else if ((p[k] >= 40 && p[k] <= 49) || (p[k] >= 100 && p[k] <= 107)) {
            bg = -1;
          }
        }
      }
      i = end + 1;
    } else {
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      rows.back().push_back({text.substr(i, n), fg, bg});
      i += n;
    }
  }
  return rows;
}

class Pane {
 public:
  explicit Pane(const std::string& command, int columns = 80, int rows = 25)
      : name_("velk_preview_" + std::to_string(getpid())), tmux_("tmux -L " + name_ + " -f /dev/null ") {
    Shell(tmux_ + "kill-server 2>/dev/null");
    Shell(tmux_ + "new-session -d -s " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
          ShellQuote(command));
  }
  ~Pane() { Shell(tmux_ + "kill-server 2>/dev/null"); }
  void Keys(const std::string& keys) { Shell(tmux_ + "send-keys -t " + name_ + " " + keys); }
  void Resize(int columns, int rows) {
    Shell(tmux_ + "resize-window -t " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  std::string Text() { return Shell(tmux_ + "capture-pane -p -t " + name_); }
  std::string Coloured() { return Shell(tmux_ + "capture-pane -p -e -t " + name_); }
  // The true colour of the upper half of a cell (1-based), -1 when it has none.
  int Colour(int row, int column, bool background = false) {
    auto rows = ParsePane(Coloured());
    if (row > static_cast<int>(rows.size()) || column > static_cast<int>(rows[row - 1].size())) return -1;
    const PaneCell& c = rows[row - 1][column - 1];
    return background ? c.bg : c.fg;
  }
  template <typename Condition>
  bool WaitUntil(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&] { return Text().find(text) != std::string::npos; });
  }

 private:
  std::string name_, tmux_;
};

kit::Rgb Quadrant(int x, int y) {
  bool right = x >= 32, bottom = y >= 24;
  if (!bottom) return right ? kit::Rgb{0, 255, 0} : kit::Rgb{255, 0, 0};
  return right ? kit::Rgb{255, 255, 0} : kit::Rgb{0, 0, 255};
}

constexpr int kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;

TEST(PreviewInTmux, FollowsTheHighlightInBlocksAndLeavesNothingBehind) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  std::filesystem::create_directory("home");
  ASSERT_EQ(WritePicture("a.bmp", 64, 48, 24, Quadrant), 0);
  ASSERT_EQ(WritePicture("b.gif", 40, 40, 8, Solid({255, 0, 255})), 0);
  Pane pane("cd " + ShellQuote(dir.path()) + " && VELK_HOME=home VELK_DRIVES=C=/ VELK_GRAPHICS=blocks TERM=xterm-256color " +
            VELK_BINARY + " -nomouse; sleep 30");
  ASSERT_TRUE(pane.WaitFor("F1: Change directory")) << pane.Text();
  pane.Keys("F2");
  ASSERT_TRUE(pane.WaitFor("64 x 48, 24 bit")) << pane.Text();
  std::string text = pane.Text();
  EXPECT_NE(text.find("F9 turns pictures off/on"), std::string::npos) << text;
  // The 64 x 48 picture in 21 x 8 cells at columns 59 to 79 of rows 5 to 12, the caption under it.
  EXPECT_EQ(pane.Colour(6, 62), kRed);
  EXPECT_EQ(pane.Colour(6, 76), kGreen);
  EXPECT_EQ(pane.Colour(11, 62), kBlue);
  EXPECT_EQ(pane.Colour(11, 76, true), kYellow);
  EXPECT_EQ(pane.Colour(6, 57), -1);  // the column between list and picture stays the screen's
  auto rows = ParsePane(pane.Coloured());
  for (int row = 5; row <= 13; ++row) EXPECT_NE(rows[row - 1][55].ch, " ") << "the list's frame, row " << row;

  pane.Keys("Down");
  ASSERT_TRUE(pane.WaitFor("40 x 40, 8 bit")) << pane.Text();
  EXPECT_EQ(pane.Colour(8, 69), kMagenta);
  EXPECT_NE(pane.Colour(6, 62), kRed);
  EXPECT_EQ(pane.Text().find("64 x 48"), std::string::npos);

  pane.Keys("Up");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Colour(6, 62) == kRed; })) << pane.Coloured();

  // A larger terminal: the picture moves right of the screen, where there is more room.
  pane.Resize(120, 40);
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Colour(2, 90) == kRed; })) << pane.Coloured();
  EXPECT_NE(pane.Colour(6, 62), kRed);

  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Text().find("GRAPHIC FILES") == std::string::npos; }));
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Coloured().find("38;2;") == std::string::npos; })) << pane.Coloured();
  EXPECT_EQ(pane.Text().find("24 bit"), std::string::npos);
}

// A progressive JPEG of 20,000 scans of a large picture (a decode of many seconds, were it let
// run) holds neither the preview of the next file nor the end of the program: the decode is called
// off when the highlight moves, and quitting while it runs ends the program at once.
TEST(PreviewInTmux, AManyScanJpegHoldsNeitherTheNextPreviewNorTheExit) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  std::filesystem::create_directory("home");
  velktest::WriteWhole("a.jpg", velktest::ManyScansJpeg(4096, 4096, 20000));
  ASSERT_EQ(WritePicture("b.gif", 40, 40, 8, Solid({255, 0, 255})), 0);
  Pane pane("cd " + ShellQuote(dir.path()) + " && VELK_HOME=home VELK_DRIVES=C=/ VELK_GRAPHICS=blocks TERM=xterm-256color " +
            VELK_BINARY + " -nomouse; echo VELK-ENDED; sleep 30");
  ASSERT_TRUE(pane.WaitFor("F1: Change directory")) << pane.Text();
  pane.Keys("F2");  // a.jpg is highlighted, and its decode begins
  ASSERT_TRUE(pane.WaitFor("GRAPHIC FILES")) << pane.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.Keys("Down");
  ASSERT_TRUE(pane.WaitFor("40 x 40, 8 bit")) << pane.Text();
  EXPECT_EQ(pane.Colour(8, 69), kMagenta);

  pane.Keys("Up");  // a.jpg again: its decode begins anew
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  pane.Keys("Escape Escape");  // out of the list, and out of the program
  ASSERT_TRUE(pane.WaitFor("VELK-ENDED")) << pane.Text();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("quitting during the decode took %lld ms (tmux's round trips included)\n",
              static_cast<long long>(took.count()));
  // Not a measure of speed: before, the list's close waited for the whole decode.
  EXPECT_LT(took.count(), 3000);
}

// The command line of a pane that runs velk in `dir` on a terminal of the `term` kind that does not
// claim true colour.
std::string Velk(const ScratchDir& dir, const std::string& term, const std::string& arguments = "-nomouse") {
  return "cd " + ShellQuote(dir.path()) + " && env -u COLORTERM -u VELK_GRAPHICS VELK_HOME=home VELK_DRIVES=C=/ TERM=" +
         term + " " + VELK_BINARY + " " + arguments + "; sleep 30";
}

// The rows of the pane's text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// A folder with the picture a.bmp, and velk started on a terminal without true colour.
class PreviewColoursInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directory("home");
    ASSERT_EQ(WritePicture("a.bmp", 64, 48, 24, Quadrant), 0);
  }
  // The main screen on a terminal of the `term` kind, `columns` x `rows`.
  Pane& Start(const std::string& term, int columns = 80, int rows = 25) {
    pane_ = std::make_unique<Pane>(Velk(dir, term), columns, rows);
    EXPECT_TRUE(pane_->WaitFor("F1: Change directory")) << pane_->Text();
    return *pane_;
  }
  ScratchDir dir;

 private:
  std::unique_ptr<Pane> pane_;
};

// 80x24 with 256 colours and no true colour: the picture beside the list in the same free columns,
// in 256-colour cells, its caption on the row of the list's lower frame (the terminal leaves out a
// row of the screen, and the preview goes with the list).
TEST_F(PreviewColoursInTmux, At80x24In256Colours) {
  Pane& pane = Start("screen-256color", 80, 24);
  pane.Keys("F2");
  ASSERT_TRUE(pane.WaitFor("64 x 48, 24 bit")) << pane.Text();
  std::vector<std::string> lines = Lines(pane.Text());
  int captionRow = -1, frameRow = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].find("64 x 48, 24 bit") != std::string::npos) captionRow = i + 1;
    if (lines[i].find("╚════") != std::string::npos && frameRow < 0) frameRow = i + 1;
  }
  EXPECT_EQ(captionRow, frameRow) << pane.Text();
  std::string coloured = pane.Coloured();
  EXPECT_TRUE(coloured.find("38;5;") != std::string::npos || coloured.find("48;5;") != std::string::npos) << coloured;
  EXPECT_EQ(coloured.find("8;2;"), std::string::npos);
  auto rows = ParsePane(coloured);
  for (int row = frameRow - 8; row <= frameRow; ++row) EXPECT_NE(rows[row - 1][55].ch, " ") << "the list's frame, row " << row;
  pane.Keys("Escape");
  ASSERT_TRUE(pane.WaitUntil([&] { return pane.Text().find("GRAPHIC FILES") == std::string::npos; }));
  EXPECT_EQ(pane.Text().find("24 bit"), std::string::npos);
}

// A terminal without colours: one line in the free columns says why there are no pictures.
TEST_F(PreviewColoursInTmux, NoColoursGiveAHint) {
  Pane& pane = Start("vt100");
  pane.Keys("F2");
  ASSERT_TRUE(pane.WaitFor("GRAPHIC FILES")) << pane.Text();
  ASSERT_TRUE(pane.WaitFor("no colours: no pictures")) << pane.Text();
  std::vector<std::string> lines = Lines(pane.Text());
  EXPECT_NE(lines.at(4).find("no colours: no pictures"), std::string::npos) << pane.Text();
  EXPECT_EQ(pane.Text().find("64 x 48"), std::string::npos);
}

// An archive's list leaves no room at 80x25; the terminal grows to 132x43 while it is open and the
// picture comes, right of the screen.
TEST_F(PreviewColoursInTmux, AListThatGrowsGetsItsPreview) {
  Shell("cd " + ShellQuote(dir.path()) + " && VELK_HOME=home " + VELK_BINARY + " -a home/p.vlk a.bmp >/dev/null 2>&1");
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/home/p.vlk"));
  Pane& pane = Start("screen-256color");
  pane.Keys("F3");
  ASSERT_TRUE(pane.WaitFor("p.vlk")) << pane.Text();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.WaitFor("Current archive file:")) << pane.Text();
  pane.Keys("F4");
  ASSERT_TRUE(pane.WaitFor("ARCHIVE LIST FOR")) << pane.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.Text().find("64 x 48"), std::string::npos) << pane.Text();
  pane.Resize(132, 43);
  ASSERT_TRUE(pane.WaitFor("64 x 48, 24 bit, saved")) << pane.Text();
  std::vector<std::string> lines = Lines(pane.Text());
  for (const std::string& line : lines) {
    if (line.find("64 x 48, 24 bit") != std::string::npos) {
      EXPECT_GT(line.find("64 x 48"), 80u) << line;
    }
  }
}

}  // namespace
}  // namespace velk
