// The console of the command-line modes on a pseudo-terminal: keys through the parser, raw input
// only while waiting, and the end of input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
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
  // Waits until `done` holds, for at most ten seconds (a loaded machine takes its time); false
  // when it never did.
  template <typename Done>
  static bool Await(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // True once the terminal has something for a reader of the slave side: in line mode a whole
  // line or an end-of-file mark.
  bool SlaveReadable() const {
    pollfd p{slave_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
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
  // and the CR. The typist waits until the wait has switched line editing off: typed earlier, the
  // DEL would erase the s and the wait for the last key would never end.
  bool sawRaw = false;
  std::thread typist([&pty, &sawRaw] {
    sawRaw = Pty::Await([&pty] { return (pty.LocalFlags() & ICANON) == 0; });
    pty.Type("\x1bs\x7f\r\x1b[A");
  });
  EXPECT_EQ(console.ReadKey(), 331);
  typist.join();
  ASSERT_TRUE(sawRaw);
  EXPECT_EQ(console.ReadKey(), 8);
  EXPECT_EQ(console.ReadKey(), 13);
  EXPECT_EQ(console.ReadKey(), 372);
  EXPECT_EQ(pty.LocalFlags(), cooked);

  // A key typed while no wait is running (the terminal in its normal mode) is still the next key.
  pty.Type("x");
  EXPECT_TRUE(Pty::Await([&console] { return console.KeyWaiting(); }));
  EXPECT_EQ(pty.LocalFlags(), cooked);
  EXPECT_EQ(console.ReadKey(), 'x');

  // CTRL-D typed while the terminal edits lines does not end the keyboard.
  // The terminal takes the CTRL-D in line mode before the console looks (the slave side then
  // reads as at an end of file); taken later, in raw mode, it would be an ordinary byte.
  pty.Type("\x04");
  ASSERT_TRUE(Pty::Await([&pty] { return pty.SlaveReadable(); }));
  console.KeyWaiting();
  pty.Type("y");
  EXPECT_EQ(console.ReadKey(), 'y');

  // A lone ESC is ESC after a short wait.
  pty.Type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(console.ReadKey(), 27);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(10));  // not a hang: the ESC timeout ends the wait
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
