#include "platform/plain_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal_io.h"

namespace velk::platform {
namespace {

constexpr int kEscTimeoutMs = 40;

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool EnvironmentIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

PlainConsole::PlainConsole() : PlainConsole(STDIN_FILENO) {}

PlainConsole::PlainConsole(int fd)
    : fd_(fd),
      tty_(isatty(fd) == 1),
      parser_(KeyParser::Options{EnvironmentIsUtf8(), false, kEscTimeoutMs}) {}

PlainConsole::~PlainConsole() { LeaveRaw(); }

void PlainConsole::EnterRaw() {
  if (raw_ || !tty_) return;
  if (tcgetattr(fd_, &saved_) != 0) return;
  InstallTerminalRestoreHandlers();
  InstallTerminalStopHandler();
  termios t = saved_;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  RegisterTerminalRestore(fd_, saved_, "");  // before the change, so a signal never misses it
  RegisterTerminalResume(t, "");
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    ClearTerminalRestore();
    return;
  }
  raw_ = true;
}

void PlainConsole::LeaveRaw() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  ClearTerminalRestore();
  raw_ = false;
}

void PlainConsole::TakeEvents() {
  while (parser_.HasEvent()) {
    InputEvent e = parser_.Pop();
    if (e.type == InputEvent::Type::kKey) keys_.push_back(e.key);
  }
}

// Waits up to `waitMs` (-1: without limit) for input and feeds what came to the parser.
void PlainConsole::Fill(int waitMs) {
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, waitMs);
  if (r < 0 && errno == EINTR) return;
  if (r > 0) {
    unsigned char buffer[256];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      uint64_t now = SteadyMs();
      for (ssize_t i = 0; i < n; ++i) parser_.Feed(buffer[i], now);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
      parser_.Tick(UINT64_MAX / 2);
    }
  }
  parser_.Tick(SteadyMs());
  TakeEvents();
}

bool PlainConsole::KeyWaiting() {
  if (keys_.empty() && !ended_) {
    EnterRaw();
    Fill(0);
    LeaveRaw();
  }
  return !keys_.empty();
}

int PlainConsole::ReadKey() {
  if (keys_.empty() && !ended_) {
    EnterRaw();
    while (keys_.empty() && !ended_) {
      int wait = -1;
      if (parser_.Holding()) {
        uint64_t now = SteadyMs(), deadline = parser_.Deadline();
        wait = deadline > now ? static_cast<int>(deadline - now) : 0;
      }
      Fill(wait);
    }
    LeaveRaw();
  }
  if (keys_.empty()) return 27;  // input has ended: ESC, so no wait can hang
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

uint64_t PlainConsole::NowMs() { return SteadyMs(); }

void PlainConsole::Delay(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlainConsole::Beep() {
  // With the messages going to a terminal each one rings; with them going to a file or a pipe a
  // batch of refusals rings once, not once a file.
  static bool rung = false;
  if (isatty(STDERR_FILENO) != 1 && rung) return;
  rung = true;
  TerminalBell();
}

}  // namespace velk::platform
