// The temporary files that exist at this moment, kept where a signal handler can reach them: a fixed
// table of absolute paths, filled and emptied without allocating, read with async-signal-safe
// calls only.
#pragma once

namespace velk::platform {

constexpr int kTempRegistrySlots = 16;

// Records `path` (made absolute against the current directory); the slot, or -1 when the table is
// full or the path too long (the file is then only removed by the next run's sweep).
int RegisterTemp(const char* path);
// Forgets the slot (the file is gone or has taken its final name). -1 is ignored.
void UnregisterTemp(int slot);
// Deletes every recorded file and empties the table. Async-signal-safe.
void RemoveRegisteredTemps();

// A break (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or a fatal error deletes the recorded files before the
// program ends by the same signal, so the shell sees what happened: RemoveRegisteredTemps is a hook
// of the signal registry (platform/signals.h), in its files stage.
void InstallTempCleanupOnSignals();

}  // namespace velk::platform
