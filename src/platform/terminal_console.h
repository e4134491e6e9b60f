// The console on a real terminal, through ncursesw: the 80x25 cell buffer drawn at the top left of
// the terminal, keys and the mouse turned into the program's codes, the real clock, the bell.
//
// Use:
//   std::string error;
//   if (!platform::InstallTerminalConsole(&error)) { ...report error, run without a screen... }
//   ... the program draws through ui/ and reads keys through GetKey/MouseKey ...
//   platform::ShutdownTerminalConsole();   // or simply return from main
//
// The terminal is put back (modes, cursor, normal screen, mouse reporting off) on every way out:
// ShutdownTerminalConsole, the end of the program (exit, return from main, an uncaught exception),
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, and a fatal error (abort, a crash): each signal's default
// action is replaced by a handler that restores the terminal and then ends the program by the same
// signal. CTRL-Z (SIGTSTP) gives the shell a normal terminal, and fg brings the screen back. A program with a break
// handler of its own installs it after InstallTerminalConsole and calls
// platform::RestoreTerminalOnSignal() (terminal_io.h; async-signal-safe) in it before it ends the
// program with _exit.
//
// Details:
// - CP437 bytes are shown as their Unicode glyphs in a UTF-8 locale (box lines, blocks, ▲ ▼ ≡ √,
//   the glyphs of bytes 0-31), as line-drawing characters or ASCII otherwise; no byte of the buffer
//   can reach the terminal as a control character.
// - The 16 PC colours: with 16 colours (and 128 colour pairs) exactly; with 8, bright foregrounds
//   are bold. Bit 7 of an attribute is blink.
// - A terminal of 24 rows shows 24 of the 25 rows: a blank row 1 or 25 is left out, else row 1's
//   text is laid over row 2; clicks are mapped back to the row they hit. A terminal smaller than
//   80x24 shows a message saying so instead of the screen until it is made large enough; keys and
//   clicks meanwhile are dropped, since the user cannot see what they would act on.
// - Keys and mouse reports have one decoder, KeyParser: ncurses hands over the terminal's bytes
//   undecoded (keypad off). ALT arrives as an ESC prefix, and a lone ESC is ESC after about 40 ms.
// - The mouse is started by MousePresent (the program's CheckForMouse) where the terminal has a
//   mouse key (kmous): xterm mouse reporting (as its XM capability says) with button presses,
//   releases, motion and the wheel. Where the terminal reports motion, the cell under the
//   mouse is drawn with its colours inverted (the mouse driver's software cursor) while the mouse
//   cursor is shown.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal_io.h"

namespace velk::platform {

// Opens the terminal (standard input and output must both be one, TERM a known type) and makes it
// the console. On failure the console in use is unchanged and `error` says why.
bool InstallTerminalConsole(std::string* error);

// Closes the terminal console, if it is the one in use, restores the terminal and installs a
// Headless console in its place.
void ShutdownTerminalConsole();

// True while a terminal console is open.
bool TerminalConsoleActive();

}  // namespace velk::platform
