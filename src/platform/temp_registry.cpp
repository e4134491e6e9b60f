#include "platform/temp_registry.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cstring>

#include "platform/signals.h"

namespace velk::platform {
namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2). A handler only reads slots
// in state 2, whose path is complete.
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX] = {};
};

// Constant-initialised: the slots stay untouched zero pages until a temporary file is named.
constinit Slot gSlots[kTempRegistrySlots];

// Brackets in progress, and whether a signal is ending the run.
std::atomic<int> gNaming{0};
std::atomic<int> gEnding{0};

// The signal registry's files stage: a name being made on another thread at this moment is waited
// for, so that it is recorded and removed too. The wait has an end: a fatal error inside a bracket
// on this very thread would otherwise wait for itself.
void RemoveTempsAtTheEnd() {
  gEnding.store(1);
  for (int waited = 0; gNaming.load() > 0 && waited < 5000; ++waited) {
    timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  RemoveRegisteredTemps();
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

void BeginTempNaming() {
  gNaming.fetch_add(1);
  if (gEnding.load() == 0) return;
  gNaming.fetch_sub(1);
  for (;;) {
    timespec pause{1, 0};
    nanosleep(&pause, nullptr);
  }
}

void EndTempNaming() { gNaming.fetch_sub(1); }

TempNamingHeld::TempNamingHeld() { BeginTempNaming(); }

TempNamingHeld::~TempNamingHeld() { EndTempNaming(); }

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

void InstallTempCleanupOnSignals() { AddSignalHook(SignalStage::kFiles, RemoveTempsAtTheEnd); }

}  // namespace velk::platform
