// The break handler of the interactive run: Ctrl-C (SIGINT), SIGTERM and SIGHUP delete the one
// temporary file named by szTempConv, put the terminal back and end the program at once. The drive,
// the directory and the screen are not restored.
#pragma once

#include <cstdint>

namespace velk {

// `restoreTerminal` must be async-signal-safe (it runs inside the signal handler); it may be null.
void InstallBreakHandler(void (*restoreTerminal)());
// Puts the signal dispositions back as they were before InstallBreakHandler.
void RemoveBreakHandler();

// The handler's work, callable outside a signal too: deletes szTempConv and restores the terminal.
// Returns 0: the program is to end. Uses async-signal-safe calls only.
int16_t ControlC();

}  // namespace velk
