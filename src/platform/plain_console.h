// The console of the command-line modes: no screen of cells is shown (output goes to standard
// output), keys are read from the terminal in raw mode, the clock is real, the bell goes to the
// terminal only.
#pragma once

#include "platform/console.h"

namespace velk::platform {

class PlainConsole : public Console {
 public:
  PlainConsole();
  ~PlainConsole() override;
  void Present() override {}
  bool KeyWaiting() override;
  int ReadKey() override;
  bool MousePresent() override { return false; }
  MouseState QueryMouse() override { return {}; }
  void SetMouseCursorVisible(bool) override {}
  uint64_t NowMs() override;
  void Delay(int ms) override;
  void Beep() override;

 private:
  void EnterRaw();
  void LeaveRaw();
  bool raw_ = false;
  int fd_ = -1;
};

}  // namespace velk::platform
