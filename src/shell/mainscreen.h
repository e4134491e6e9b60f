// The interactive main screen: its panels, the title with its moving highlight, the move mode, the
// loop that polls keys and clicks and dispatches commands, and the interactive session from
// start-up to shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "commands/main_commands.h"

namespace velk {

// The title "Velk 1.1": its letters and their columns on the title row, and the next letter to
// highlight. The highlight walks in sweeps: twice along the title after the screen is drawn and
// after every key, then it rests (all letters light blue) until the next sweep is due, so an idle
// screen sends the terminal next to nothing. A remote terminal (SSH_CONNECTION set) gets no sweeps.
struct TitleLine {
  std::string text;
  int row = 0;
  int column = 0;
  int next = 0;
  int stepsLeft = 0;         // of the sweep under way
  uint64_t nextSweepMs = 0;  // when the next one starts
  bool still = false;        // no sweeps at all
};

// Steps of a sweep, and the rest between two sweeps of an idle screen.
constexpr int kSweepSteps = 16;
constexpr uint64_t kSweepRestMs = 240000;  // a sweep sends about 900 bytes: under 4 a second

struct MainScreen {
  CommandState commands;  // the move mode and the print dialog's last choices
  TitleLine title;
  int pointedKey = 0;     // the button the mouse pointer rests on (its key), 0 for none
};

void HelpBox();    // the panel without a mouse (rows 14 to 25)
void MouseMenu();  // the button board with a mouse (rows 14 to 25), with the keys where they fit

// Row 25 right of the title on the button board: the key and help text of the button `key` the
// pointer rests on, or (0) that `?` and F12 tell every key.
void ShowButtonHint(int key, bool moveMode);
// An idle pass with the mouse: the hint follows the pointer from button to button.
void FollowPointer(MainScreen& screen);

// Draws the whole main screen (clears it, status lines, panel, title) and empties the current
// archive and graphic file; iGifFlag 0, iScreen 0.
void DrawMainScreen(MainScreen& screen);

// One step of the title: the highlight moves on by one letter.
void StepTitle(TitleLine& title);
// An idle pass at `nowMs`: a step while a sweep is under way or due, else nothing.
void IdleTitle(TitleLine& title, uint64_t nowMs);
// Puts the highlighted letter back in light blue.
void RestTitle(const TitleLine& title);
// The same before a command runs; a sweep follows the command.
void SettleTitle(TitleLine& title);

// Shows the move mode's state on the panel.
void ShowMoveMode(bool on);

// Polls keys and clicks until ESC; idle passes wait 15 ms and move the title highlight.
void MainLoop(MainScreen& screen);

// The interactive run on the installed console: start-up (mouse, VELKTMP, cursor, break handler,
// drive probe), the main screen and its loop, and the shutdown after ESC, which makes the start-up
// directory current again. Returns the exit code: 0, or 1 when VELKTMP cannot be set. The working
// buffer is not released here (RunInteractive does that).
// `restoreTerminal` (async-signal-safe, may be null) is what the break handler calls to put the
// terminal back.
int InteractiveSession(void (*restoreTerminal)() = nullptr);

// The three console lines of a refused start-up (no room in the environment for VELKTMP).
const char* EnvironmentRefusal();

// The drive probe: the number of the last drive of the unbroken run from C: that can be selected
// (2 when C: cannot).
int ProbeLastDrive();

}  // namespace velk
