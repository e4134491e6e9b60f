// The break handler of the interactive run: a break (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) or a fatal
// error deletes the temporary files the commands have recorded (platform/temp_registry.h), puts the
// terminal back and ends the program at once. The drive, the directory and the screen are not restored. It is a hook of the
// signal registry (platform/signals.h), which runs it before the terminal's own restore.
#pragma once

#include <cstdint>

namespace velk {

// `restoreTerminal` must be async-signal-safe (it runs inside the signal handler); it may be null.
void InstallBreakHandler(void (*restoreTerminal)());
// Takes the hook out again: a break after the session deletes nothing.
void RemoveBreakHandler();

// The handler's work, callable outside a signal too: deletes the recorded temporary files and
// restores the terminal.
// Returns 0: the program is to end. Uses async-signal-safe calls only.
int16_t ControlC();

}  // namespace velk
