// End to end in a real terminal (tmux): a batch conversion, then viewing one of the files written,
// the picture drawn in Unicode blocks, and ESC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "graphics_show_support.h"

namespace velk {
namespace {

using namespace testing_support;

class TmuxSession {
 public:
  // A tmux server of its own, without a configuration file: neither the user's sessions and
  // settings nor another test's can change what the pane shows.
  explicit TmuxSession(const std::string& dir)
      : name_("velk_graphics_" + std::to_string(getpid())), tmux_("tmux -L " + name_ + " -f /dev/null ") {
    Shell(tmux_ + "kill-server 2>/dev/null");
    Shell(tmux_ + "new-session -d -s " + name_ + " -x 80 -y 25 -c '" + dir +
          "' -e VELK_GRAPHICS=blocks -e VELK_VIDEO= 'env PS1=\"$ \" bash --norc --noprofile'");
  }
  ~TmuxSession() { Shell(tmux_ + "kill-server 2>/dev/null"); }
  void Type(const std::string& keys) { Shell(tmux_ + "send-keys -t " + name_ + " -l '" + keys + "'"); }
  void Press(const std::string& key) { Shell(tmux_ + "send-keys -t " + name_ + " " + key); }
  std::string Screen(bool colours = false) {
    return Shell(tmux_ + "capture-pane -p " + std::string(colours ? "-e " : "") + "-t " + name_);
  }
  // Waits until the screen shows `text` (or, with `gone`, no longer shows it); false after half a minute (a loaded test machine may
  // take seconds to start a sanitized program).
  bool WaitFor(const std::string& text, bool colours = false, bool gone = false) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Screen(colours).find(text) == std::string::npos) != gone) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  std::string name_, tmux_;
};

TEST(GraphicModesInTmux, ConvertThenViewAndEscape) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_EQ(WritePicture("red.bmp", 32, 24, 24, Solid({255, 0, 0})), 0);
  ASSERT_EQ(WritePicture("blue.bmp", 32, 24, 24, Solid({0, 0, 255})), 0);
  TmuxSession tmux(dir.path());
  ASSERT_TRUE(tmux.WaitFor("$"));

  const std::string velk = VELK_BINARY;
  tmux.Type("'" + velk + "' -c '*.bmp' gif; echo END-C $?");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("END-C 0")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Loading red.bmp(Info: 32x24, 24 bits/pixel)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Converting blue.bmp to blue.gif ..."), std::string::npos) << screen;
  EXPECT_TRUE(Exists("red.gif"));
  EXPECT_TRUE(Exists("blue.gif"));
  EXPECT_FALSE(Exists("velk.log"));

  tmux.Type("clear; '" + velk + "' red.gif; echo END-V $?");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to view the image (ESC to return to DOS).")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Loading red.gif(Info: 32x24, 8 bits/pixel)"), std::string::npos);
  tmux.Type("v");
  // The picture over the terminal: the red corner of the 640x480 screen in true colour.
  ASSERT_TRUE(tmux.WaitFor("255;0;0", true)) << tmux.Screen(true);
  EXPECT_EQ(tmux.Screen().find("Hit any key"), std::string::npos) << "the text is gone while the picture stands";
  tmux.Press("Escape");
  ASSERT_TRUE(tmux.WaitFor("END-V 0")) << tmux.Screen();
  // Back on the shell's screen, with the lines written before the picture.
  screen = tmux.Screen();
  EXPECT_NE(screen.find("Loading red.gif"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Screen(true).find("255;0;0"), std::string::npos) << "the picture is gone";
}

// The main screen: choose the one picture with F2, view it with ALT-V, and the screen comes back.
TEST(GraphicModesInTmux, InteractiveViewComesBackToTheMainScreen) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  ASSERT_EQ(WritePicture("green.gif", 32, 24, 8, Solid({0, 255, 0})), 0);
  TmuxSession tmux(dir.path());
  ASSERT_TRUE(tmux.WaitFor("$"));
  const std::string velk = VELK_BINARY;
  tmux.Type("VELK_HOME=. '" + velk + "' -nomouse; echo END-I $?");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("F2: Choose a graphic file")) << tmux.Screen();
  tmux.Press("F2");
  ASSERT_TRUE(tmux.WaitFor("green.gif")) << tmux.Screen();
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("ALT-S to view comments")) << tmux.Screen();
  tmux.Press("M-v");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to view the image.")) << tmux.Screen();
  tmux.Type("v");
  ASSERT_TRUE(tmux.WaitFor("0;255;0", true)) << tmux.Screen(true);
  EXPECT_EQ(tmux.Screen().find("F2: Choose a graphic file"), std::string::npos);
  // CTRL-Z gives the shell its screen; after fg the picture is drawn again at once, not left
  // blank until a key (a resize draws it again the same way).
  tmux.Press("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen(true).find("0;255;0"), std::string::npos);
  tmux.Type("fg");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("0;255;0", true)) << tmux.Screen(true);
  tmux.Type("w");
  ASSERT_TRUE(tmux.WaitFor("F2: Choose a graphic file")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_EQ(screen.find("Hit any key"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ALT-S to view comments"), std::string::npos) << "the hint is drawn again";
  EXPECT_EQ(tmux.Screen(true).find("0;255;0"), std::string::npos) << "the picture is gone";
  tmux.Press("Escape");
  // The stop ended the shell's command list (END-I 148); fg's status is velk's.
  ASSERT_TRUE(tmux.WaitFor("F2: Choose a graphic file", false, true)) << "velk has ended";
  tmux.Type("echo END-F $?");
  tmux.Press("Enter");
  ASSERT_TRUE(tmux.WaitFor("END-F 0")) << tmux.Screen();
}

}  // namespace
}  // namespace velk
