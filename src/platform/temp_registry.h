// The temporary files that exist at this moment, kept where a signal handler can reach them: a fixed
// table of absolute paths, filled and emptied without allocating, read with async-signal-safe
// calls only.
#pragma once

#include "platform/signals.h"

namespace velk::platform {

// Room for a file or two on each thread of a batch that runs on many cores.
constexpr int kTempRegistrySlots = 128;

// Records `path` (made absolute against the current directory); the slot, or -1 when the table is
// full or the path too long (the file is then only removed by the next run's sweep).
int RegisterTemp(const char* path);
// Forgets the slot (the file is gone or has taken its final name). -1 is ignored.
void UnregisterTemp(int slot);
// Deletes every recorded file and empties the table. Async-signal-safe.
void RemoveRegisteredTemps();

// Brackets the making and recording of a temporary name, on any thread, with the ending signals
// held on that thread. A signal that ends the run waits for the brackets in progress before it
// removes the recorded files, so a file made on another thread at that moment is not missed; a
// bracket begun after that never ends (the run is ending).
void BeginTempNaming();
void EndTempNaming();
// Both, with the ending signals held on this thread, while the object lives: for a file that has a
// name only for a moment (made and removed at once).
class TempNamingHeld {
 public:
  TempNamingHeld();
  ~TempNamingHeld();
  TempNamingHeld(const TempNamingHeld&) = delete;
  TempNamingHeld& operator=(const TempNamingHeld&) = delete;

 private:
  EndingSignalsHeld signals_;  // taken before the bracket begins, given back after it ends
};

// A break (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or a fatal error deletes the recorded files before the
// program ends by the same signal, so the shell sees what happened: the removal is a hook
// of the signal registry (platform/signals.h), in its files stage.
void InstallTempCleanupOnSignals();

}  // namespace velk::platform
