#include "platform/temp_registry.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/terminal_io.h"

namespace velk::platform {
namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2). A handler only reads slots
// in state 2, whose path is complete.
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};

Slot gSlots[kTempRegistrySlots];

void EndBySignal(int signal) {
  RemoveRegisteredTemps();
  RestoreTerminalOnSignal();  // a no-op unless a console armed it
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

}  // namespace

int RegisterTemp(const char* path) {
  char cwd[PATH_MAX];
  size_t prefix = 0;
  if (path[0] != '/') {
    if (!getcwd(cwd, sizeof cwd)) return -1;
    prefix = std::strlen(cwd);
  }
  if (prefix + 1 + std::strlen(path) >= PATH_MAX) return -1;
  for (int i = 0; i < kTempRegistrySlots; ++i) {
    int expected = 0;
    if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    char* out = gSlots[i].path;
    if (prefix) {
      std::memcpy(out, cwd, prefix);
      out[prefix] = '/';
      std::strcpy(out + prefix + 1, path);
    } else {
      std::strcpy(out, path);
    }
    gSlots[i].state.store(2);
    return i;
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot < 0 || slot >= kTempRegistrySlots) return;
  gSlots[slot].state.store(0);
}

void RemoveRegisteredTemps() {
  for (Slot& slot : gSlots) {
    int expected = 2;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    unlink(slot.path);
    slot.state.store(0);
  }
}

void InstallTempCleanupOnSignals() {
  struct sigaction action = {};
  action.sa_handler = EndBySignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);  // one at a time
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace velk::platform
