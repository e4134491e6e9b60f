// The console of the command-line modes on a pseudo-terminal: keys through the parser, raw input
// only while waiting, and the end of input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/plain_console.h"

namespace velk::platform {
namespace {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

 private:
  int master_ = -1, slave_ = -1;
};

TEST(PlainConsole, KeysThroughTheParserAndTheTerminalPutBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  tcflag_t cooked = pty.LocalFlags();
  ASSERT_TRUE(cooked & ICANON);
  PlainConsole console(pty.slave());

  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(pty.LocalFlags(), cooked);

  pty.Type("\x1bOP");
  EXPECT_EQ(console.ReadKey(), 359);
  EXPECT_EQ(pty.LocalFlags(), cooked);

  // Typed while the wait runs (raw input), so the terminal's line editing does not see the DEL
  // and the CR.
  std::thread typist([&pty] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.Type("\x1bs\x7f\r\x1b[A");
  });
  EXPECT_EQ(console.ReadKey(), 331);
  typist.join();
  EXPECT_EQ(console.ReadKey(), 8);
  EXPECT_EQ(console.ReadKey(), 13);
  EXPECT_EQ(console.ReadKey(), 372);
  EXPECT_EQ(pty.LocalFlags(), cooked);

  // A key typed while no wait is running (the terminal in its normal mode) is still the next key.
  pty.Type("x");
  bool waiting = false;
  for (int i = 0; i < 100 && !(waiting = console.KeyWaiting()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(waiting);
  EXPECT_EQ(pty.LocalFlags(), cooked);
  EXPECT_EQ(console.ReadKey(), 'x');

  // CTRL-D typed while the terminal edits lines does not end the keyboard.
  pty.Type("\x04");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  console.KeyWaiting();
  pty.Type("y");
  EXPECT_EQ(console.ReadKey(), 'y');

  // A lone ESC is ESC after a short wait.
  pty.Type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(console.ReadKey(), 27);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(1));  // not a hang: the ESC timeout ends the wait
  EXPECT_EQ(pty.LocalFlags(), cooked);
}

TEST(PlainConsole, EndedInputNeverWaits) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  close(fds[1]);
  PlainConsole console(fds[0]);
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.ReadKey(), 'k');
  EXPECT_FALSE(console.KeyWaiting());  // at the end of input no key is waiting...
  EXPECT_EQ(console.ReadKey(), 27);    // ...and a wait gives ESC at once
  EXPECT_FALSE(console.KeyWaiting());
  close(fds[0]);
}

}  // namespace
}  // namespace velk::platform
