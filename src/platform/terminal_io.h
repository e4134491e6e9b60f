// The console of the command-line modes: standard output, and the controls that only make sense
// when a terminal is attached (clearing it, the bell). Nothing of the latter reaches a pipe or file.
#pragma once

#include <string>

namespace velk::platform {

bool StdoutIsTerminal();

// Writes bytes to standard output as they are (the "direct console" writes of the listings).
void ConsoleWrite(const std::string& bytes);

// Clears the terminal and homes its cursor, only when standard output is a terminal.
void ClearTerminal();

// "mode co80": leave any graphics view, back to a cleared text terminal; only on a terminal.
void ResetTextMode();

// Sounds the terminal bell when one is attached.
void TerminalBell();

}  // namespace velk::platform
