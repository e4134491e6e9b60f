#include "shell/break_handler.h"

#include <signal.h>
#include <unistd.h>

#include "archive/format.h"

namespace velk {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPrevious[3];
bool gInstalled = false;
void (*volatile gRestore)() = nullptr;

void OnBreak(int signal) {
  ControlC();
  // End the way the signal ends a program, so the shell sees what happened.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

}  // namespace

int16_t ControlC() {
  CleanUp();  // async-signal-safe: builds the path without allocating
  // The terminal restore shows the text cursor and ends mouse reporting (the cursor and the mouse
  // cursor of the break handler).
  if (auto restore = gRestore) restore();
  return 0;
}

void InstallBreakHandler(void (*restoreTerminal)()) {
  gRestore = restoreTerminal;
  struct sigaction action = {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);  // one break at a time
  for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &action, gInstalled ? nullptr : &gPrevious[i]);
  gInstalled = true;
}

void RemoveBreakHandler() {
  if (!gInstalled) return;
  for (size_t i = 0; i < 3; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  gInstalled = false;
  gRestore = nullptr;
}

}  // namespace velk
