// The console of the command-line modes: standard output, and the controls that only make sense
// when a terminal is attached (clearing it, the bell). Nothing of the latter reaches a pipe or file.
//
// Also the one record of how to put the terminal back when the program is interrupted: whichever
// console changes the terminal's modes registers the bytes and the settings that undo the change,
// and RestoreTerminalOnSignal() applies them from a signal handler.
#pragma once

#include <termios.h>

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

// Records how to restore the terminal: `bytes` are written to `fd` (modes off, cursor on, the
// normal screen back), then `saved` is set on `fd`. Registering again replaces the record.
void RegisterTerminalRestore(int fd, const termios& saved, const std::string& bytes);
// The terminal is back to normal by other means; nothing is left to restore.
void ClearTerminalRestore();

// Puts the terminal back as registered, once. Only async-signal-safe calls (write, tcsetattr):
// a break handler calls it before it ends the program. Does nothing when nothing is registered.
void RestoreTerminalOnSignal();

// For a stop (CTRL-Z, SIGTSTP) and the continuation after it: on a stop the terminal is restored as
// registered above; on continuing, `programMode` is set again and `bytes` are written (the modes the
// program had switched on), and TakeTerminalContinued() reports it once.
void RegisterTerminalResume(const termios& programMode, const std::string& bytes);
// Installs that SIGTSTP handler where SIGTSTP has its default action. Safe to call more than once.
void InstallTerminalStopHandler();
// True once after each continuation from a stop: the whole screen must be drawn again.
bool TakeTerminalContinued();

// Adds RestoreTerminalOnSignal to the signal registry (platform/signals.h, the console stage): a
// break or a fatal error restores the terminal before the program ends by the signal, and so do
// exit() and an uncaught exception. Safe to call more than once.
void InstallTerminalRestoreHandlers();

}  // namespace velk::platform
