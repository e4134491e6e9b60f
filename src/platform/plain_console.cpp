#include "platform/plain_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/terminal_io.h"

namespace velk::platform {
namespace {
termios gSaved;
}

PlainConsole::PlainConsole() { fd_ = isatty(STDIN_FILENO) ? STDIN_FILENO : -1; }

PlainConsole::~PlainConsole() { LeaveRaw(); }

void PlainConsole::EnterRaw() {
  if (raw_ || fd_ < 0) return;
  if (tcgetattr(fd_, &gSaved) != 0) return;
  termios t = gSaved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &t);
  raw_ = true;
}

void PlainConsole::LeaveRaw() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &gSaved);
  raw_ = false;
}

bool PlainConsole::KeyWaiting() {
  int fd = fd_ < 0 ? STDIN_FILENO : fd_;
  EnterRaw();
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int PlainConsole::ReadKey() {
  int fd = fd_ < 0 ? STDIN_FILENO : fd_;
  EnterRaw();
  unsigned char c;
  ssize_t n = read(fd, &c, 1);
  if (n != 1) {
    LeaveRaw();
    return 27;  // no keyboard (input closed): behave as ESC so no wait can hang
  }
  if (c == 27) {
    // A lone ESC is ESC; an escape sequence (arrow, function key) is read whole and counted as
    // one key press.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 30) == 1) {
      unsigned char rest[16];
      ssize_t r = read(fd, rest, sizeof rest);
      (void)r;
      LeaveRaw();
      return 300;
    }
  }
  LeaveRaw();
  if (c == 127) return 8;
  if (c == '\n') return 13;
  return c;
}

uint64_t PlainConsole::NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlainConsole::Delay(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlainConsole::Beep() { TerminalBell(); }

}  // namespace velk::platform
