// End to end on a real terminal: velkkeys runs inside tmux (a UTF-8 pane of 80x25), keys are sent
// as tmux sends them, and the pane's text, colours and modes are read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Polls `done` until it holds, for at most half a minute; false when it never did.
template <typename Done>
bool Eventually(Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One tmux server of our own (its own socket), killed at the end.
class TmuxPane {
 public:
  TmuxPane(const std::string& term, int width = 80, int height = 25, const std::string& env = "",
           const std::string& args = "") {
    static int serial = 0;
    socket_ = "velk-ui-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    script_ = "/tmp/" + socket_ + ".sh";
    std::ofstream(script_) << "ulimit -c 0\n"
                              "b=$(stty -g)\n"
                              "trap 'echo got-int' INT\n"
                              "env TERM=" << term << " LANG=C.UTF-8 LC_ALL= " << env << " " << VELK_TOOL_velkkeys
                           << " " << args << "\n"
                              "echo VELKKEYS-EXIT:$?\n"
                              "if [ \"$b\" = \"$(stty -g)\" ]; then echo TTY-SAME; else echo TTY-CHANGED; fi\n"
                              "sleep 60\n";
    Tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
         " -s ui 'sh " + script_ + "'");
  }
  ~TmuxPane() {
    Tmux("kill-server");
    std::remove(script_.c_str());
  }

  std::string Tmux(const std::string& args) { return RunCommand("tmux -u -L " + socket_ + " " + args + " 2>&1"); }
  void Send(const std::string& keys) { Tmux("send-keys -t ui " + keys); }
  std::string Screen(bool escapes = false) { return Tmux(std::string("capture-pane -p -t ui") + (escapes ? " -e" : "")); }
  std::string Flags() {
    return Tmux("display -p -t ui 'alt=#{alternate_on} cursor=#{cursor_flag} mouse=#{mouse_any_flag} "
                "keypad=#{keypad_cursor_flag}'");
  }
  std::string Flag(const std::string& name) {
    std::string v = Tmux("display -p -t ui '#{" + name + "}'");
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
  }
  // Waits up to half a minute for `text` to show in the pane (a loaded test machine may take
  // seconds to start a sanitized program).
  bool WaitFor(const std::string& text) { return Eventually([&] { return Screen().find(text) != std::string::npos; }); }
  int ToolPid() {
    std::string s = Screen();
    size_t at = s.find("pid ");
    return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 4);
  }

 private:
  std::string socket_, script_;
};

// The pane's modes once the program has gone: normal screen, cursor on, no mouse, no keypad mode.
constexpr const char* kNormalFlags = "alt=0 cursor=1 mouse=0 keypad=0\n";

class TerminalConsole : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalConsole, KeysFrameColoursAndTheWayOut) {
  TmuxPane pane(GetParam());
  ASSERT_TRUE(pane.WaitFor("mouse: yes")) << pane.Screen();

  std::string text = pane.Screen();
  EXPECT_NE(text.find("╔══════════════════════════════════ velkkeys ══"), std::string::npos) << text;
  EXPECT_NE(text.find("Glyphs: ╔═╗║╚╝█≡√▲▼☺☻♥♦♣♠⌂"), std::string::npos) << text;
  EXPECT_NE(text.find("╠════"), std::string::npos);
  EXPECT_NE(text.find("╚════"), std::string::npos);
  std::string colours = pane.Screen(true);
  EXPECT_NE(colours.find("\033[91m12"), std::string::npos) << "light red";
  EXPECT_NE(colours.find("\033[31m 4"), std::string::npos) << "red";
  EXPECT_NE(colours.find("\033[33m 6"), std::string::npos) << "brown";
  EXPECT_NE(colours.find("\033[97m15"), std::string::npos) << "white";
  EXPECT_NE(colours.find("\033[5m\033[91mBlinking"), std::string::npos) << "blink";

  pane.Send("F1");
  pane.Send("M-s");
  pane.Send("Up");
  pane.Send("DC");
  pane.Send("M-1");
  EXPECT_TRUE(pane.WaitFor("key 359")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 331")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 372")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 383")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 420")) << pane.Screen();

  // A left click at row 12, column 30, in the report format the program asked the terminal for.
  if (pane.Flag("mouse_sgr_flag") == "1")
    pane.Send("-H 1b 5b 3c 30 3b 33 30 3b 31 32 4d 1b 5b 3c 30 3b 33 30 3b 31 32 6d");
  else
    pane.Send("-H 1b 5b 4d 20 3e 2c 1b 5b 4d 23 3e 2c");
  EXPECT_TRUE(pane.WaitFor("click row 12 column 30")) << pane.Screen();

  std::string before = pane.Tmux("capture-pane -p -e -t ui -S 9 -E 9");
  EXPECT_EQ(before.find("\033[47m"), std::string::npos) << before;
  // Mouse motion to row 10, column 20: that cell shows the software mouse cursor, its colours
  // inverted (light grey on black becomes black on light grey).
  if (pane.Flag("mouse_sgr_flag") == "1")
    pane.Send("-H 1b 5b 3c 33 35 3b 32 30 3b 31 30 4d");
  else
    pane.Send("-H 1b 5b 4d 43 34 2a");
  bool inverted = Eventually([&] {
    std::string row10 = pane.Tmux("capture-pane -p -e -t ui -S 9 -E 9");
    return row10.find("\033[30m\033[47m ") != std::string::npos;  // nowhere else on this row
  });
  EXPECT_TRUE(inverted) << pane.Tmux("capture-pane -p -e -t ui -S 9 -E 9");

  pane.Send("Escape");
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:0")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
  EXPECT_EQ(pane.Flags(), kNormalFlags);
}

TEST_P(TerminalConsole, RestoredAfterSigint) {
  TmuxPane pane(GetParam());
  ASSERT_TRUE(pane.WaitFor("mouse: yes")) << pane.Screen();
  pane.Send("C-c");
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:130")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
  EXPECT_EQ(pane.Flags(), kNormalFlags);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalConsole,
                         testing::Values("xterm-256color", "screen-256color"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(TerminalConsoleOthers, RestoredAfterSigterm) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("xterm-256color");
  ASSERT_TRUE(pane.WaitFor("mouse: yes")) << pane.Screen();
  int pid = pane.ToolPid();
  ASSERT_GT(pid, 0) << pane.Screen();
  kill(pid, SIGTERM);
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:143")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
  EXPECT_EQ(pane.Flags(), kNormalFlags);
}

TEST(TerminalConsoleOthers, EightColourTerminalWithForeignKeySequences) {
  // TERM=linux: 8 colours (bright foregrounds bold) and function keys that ncurses does not
  // expect from tmux, which the program's own parser decodes.
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // ncurses tries the console mouse server for this type, and that library keeps a few bytes the
  // leak checker of a sanitizer build would report.
  TmuxPane pane("linux", 80, 25, "ASAN_OPTIONS=detect_leaks=0");
  ASSERT_TRUE(pane.WaitFor("mouse: yes")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Glyphs: ╔═╗║╚╝█≡√▲▼"), std::string::npos);
  EXPECT_NE(pane.Screen(true).find("\033[1m"), std::string::npos) << "bright as bold";
  pane.Send("F1");
  pane.Send("M-s");
  pane.Send("Up");
  EXPECT_TRUE(pane.WaitFor("key 359")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 331")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("key 372")) << pane.Screen();
  pane.Send("Escape");
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:0")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
}

TEST(TerminalConsoleOthers, WithoutMouseTheTerminalsMouseIsLeftAlone) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("xterm-256color", 80, 25, "", "-nomouse");
  ASSERT_TRUE(pane.WaitFor("mouse: no")) << pane.Screen();
  EXPECT_EQ(pane.Flag("mouse_any_flag"), "0");
  // A stray mouse report (a terminal left in mouse mode by another program) gives no keys.
  pane.Send("-H 1b 5b 3c 30 3b 33 30 3b 31 32 4d");
  pane.Send("x");
  EXPECT_TRUE(pane.WaitFor("key 120")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("key 59"), std::string::npos) << pane.Screen();
  pane.Send("Escape");
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
}

TEST(TerminalConsoleOthers, StopAndContinue) {
  // CTRL-Z gives the shell a normal terminal; fg brings the screen back whole.
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash for job control";
  std::string socket = "velk-ui-test-" + std::to_string(getpid()) + "-stop";
  auto tmux = [&](const std::string& args) { return RunCommand("tmux -u -L " + socket + " " + args + " 2>&1"); };
  auto screen = [&] { return tmux("capture-pane -p -t ui"); };
  auto waitFor = [&](const std::string& text) {
    return Eventually([&] { return screen().find(text) != std::string::npos; });
  };
  tmux("-f /dev/null new-session -d -x 80 -y 25 -s ui \"env TERM=xterm-256color LANG=C.UTF-8 "
       "PS1='$ ' bash --norc --noprofile -i\"");
  ASSERT_TRUE(waitFor("$"));
  tmux(std::string("send-keys -t ui 'stty -g > /tmp/") + socket + ".tty; " + VELK_TOOL_velkkeys + "' Enter");
  ASSERT_TRUE(waitFor("mouse: yes")) << screen();
  tmux("send-keys -t ui C-z");
  EXPECT_TRUE(waitFor("Stopped")) << screen();
  EXPECT_EQ(tmux("display -p -t ui 'alt=#{alternate_on} cursor=#{cursor_flag} mouse=#{mouse_any_flag} "
                 "keypad=#{keypad_cursor_flag}'"),
            kNormalFlags);
  tmux("send-keys -t ui fg Enter");
  EXPECT_TRUE(waitFor("═ velkkeys ═")) << screen();
  tmux("send-keys -t ui F2");
  EXPECT_TRUE(waitFor("key 360")) << screen();
  tmux("send-keys -t ui Escape");
  EXPECT_TRUE(waitFor("velkkeys: done")) << screen();
  tmux(std::string("send-keys -t ui 'stty -g | cmp -s - /tmp/") + socket + ".tty && echo TTY-SAME' Enter");
  EXPECT_TRUE(waitFor("TTY-SAME")) << screen();
  tmux("kill-server");
  std::remove(("/tmp/" + socket + ".tty").c_str());
}

TEST(TerminalConsoleOthers, RestoredAfterAFatalError) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("xterm-256color", 80, 25, "", "-abort");
  ASSERT_TRUE(pane.WaitFor("mouse: yes")) << pane.Screen();
  pane.Send("x");
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:134")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
  EXPECT_EQ(pane.Flags(), kNormalFlags);
}

TEST(TerminalConsoleOthers, CommandLineConsoleReadsKeysAndIsRestoredAfterSigint) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("xterm-256color", 80, 25, "", "-plain");
  ASSERT_TRUE(pane.WaitFor("plain: waiting")) << pane.Screen();
  pane.Send("F1");
  pane.Send("M-s");
  pane.Send("Up");
  EXPECT_TRUE(pane.WaitFor("plain key 359")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("plain key 331")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("plain key 372")) << pane.Screen();
  pane.Send("C-c");  // while waiting for the next key, in raw input
  EXPECT_TRUE(pane.WaitFor("VELKKEYS-EXIT:130")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
}

TEST(TerminalConsoleOthers, SmallTerminalGetsAMessageUntilEnlarged) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane("xterm-256color", 60, 20);
  ASSERT_TRUE(pane.WaitFor("at least 80 columns and 24")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("velkkeys"), std::string::npos);
  // Keys typed at the notice act on nothing the user can see: not even ESC ends the program.
  pane.Send("Escape");
  pane.Send("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane.Tmux("resize-window -t ui -x 80 -y 24");  // 24 rows are enough
  EXPECT_TRUE(pane.WaitFor("═ velkkeys ═")) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("VELKKEYS-EXIT"), std::string::npos) << pane.Screen();
  EXPECT_EQ(pane.Screen().find("key 97"), std::string::npos) << pane.Screen();
  pane.Send("Escape");
  EXPECT_TRUE(pane.WaitFor("TTY-SAME")) << pane.Screen();
}

}  // namespace
