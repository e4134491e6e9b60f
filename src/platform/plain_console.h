// The console of the command-line modes: no screen of cells is shown (output goes to standard
// output), the clock is real, the bell goes to the terminal only.
//
// Keys are read from standard input through KeyParser, so function keys, arrows and ALT keys give
// the same codes as on the full screen. The terminal is switched to raw input (no line editing, no
// echo) only while a key is waited or polled for, and is put back before the call returns; a
// SIGINT, SIGTERM, SIGHUP or SIGQUIT during a wait restores it before the program ends by the
// signal. When standard input has ended (a closed pipe, /dev/null), no key is ever waiting and a
// wait for a key gives ESC at once, so nothing can hang.
#pragma once

#include <termios.h>

#include <deque>
#include <utility>

#include "platform/console.h"
#include "platform/key_parser.h"

namespace velk::platform {

class PlainConsole : public Console {
 public:
  PlainConsole();                // keys from standard input
  explicit PlainConsole(int fd); // keys from `fd` (a terminal or a pipe); the caller keeps it open
  ~PlainConsole() override;

  void Present() override {}
  bool KeyWaiting() override;
  int ReadKey() override;
  std::deque<int> TakeUnreadKeys() override { return std::exchange(keys_, {}); }
  bool MousePresent() override { return false; }
  MouseState QueryMouse() override { return {}; }
  void SetMouseCursorVisible(bool) override {}
  uint64_t NowMs() override;
  void Delay(int ms) override;
  void Beep() override;

 private:
  void EnterRaw();
  void LeaveRaw();
  void Fill(int waitMs);
  void TakeEvents();

  int fd_;
  bool tty_;
  bool raw_ = false;
  bool ended_ = false;
  termios saved_{};
  KeyParser parser_;
  std::deque<int> keys_;
};

// True when the environment's locale (LC_ALL, LC_CTYPE, LANG) names UTF-8.
bool EnvironmentIsUtf8();

}  // namespace velk::platform
