// The one registry of what must be undone when the program is interrupted or fails: a break
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT) or a fatal error (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL).
// Everyone who leaves something behind that a break must not leave (a temporary file, the
// terminal's modes, a picture over the terminal) adds a hook here, instead of installing signal
// handlers of their own whose order would matter. One handler runs the hooks, stage by stage, and
// then ends the program by the same signal, so the exit status and a core dump are the signal's.
//
//   platform::AddSignalHook(platform::SignalStage::kFiles, RemoveMyTemporaryFiles);  // one line
//   ...
//   platform::RemoveSignalHook(RemoveMyTemporaryFiles);
//
// Hooks run inside a signal handler: only async-signal-safe calls (write, unlink, tcsetattr ...),
// no allocation, no locks. Each hook runs at most once per signal.
#pragma once

#include <cstddef>

namespace velk::platform {

// The order hooks run in: the files first (nothing the user made is left half-written), then the
// console's terminal record (modes, cursor, mouse reporting, the normal screen), then the graphics
// display's (a picture, an alternate screen of its own, the quiet keyboard), which goes back
// further.
enum class SignalStage { kFiles, kConsole, kDisplay };

using SignalHook = void (*)();

// Adds `hook` to `stage` (once: adding it again does nothing) and installs the handler where the
// signals still have their default action. False when the stage is full (8 hooks).
bool AddSignalHook(SignalStage stage, SignalHook hook);
void RemoveSignalHook(SignalHook hook);

// Installs the handler (see above), and for an exit() or an uncaught exception the running of the
// console and display stages, which put the terminal back. Safe to call more than once.
void InstallSignalHandlers();

// Runs the hooks of every stage, in order; `withFiles` false leaves out the files stage (a normal
// exit, where the owners of temporary files clean up themselves).
void RunSignalHooks(bool withFiles);

// While one lives, the calling thread does not take the signals that end the run (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT); threads started meanwhile keep that, so a break is handled on the thread that
// owns the console, not on a helper.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  unsigned long previous_[128 / sizeof(unsigned long)];  // the thread's signal mask before
};

// write() until everything is written or the descriptor refuses; async-signal-safe.
void WriteAll(int fd, const char* bytes, size_t length);

}  // namespace velk::platform
