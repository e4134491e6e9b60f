// The interactive main screen: its panels, the title with its moving highlight, the move mode, the
// loop that polls keys and clicks and dispatches commands, and the interactive session from
// start-up to shutdown.
#pragma once

#include <string>

#include "graphics/commands.h"

namespace velk {

// The title "Velk 1.1": its letters and their columns on the title row, and the next letter to
// highlight.
struct TitleLine {
  std::string text;
  int row = 0;
  int column = 0;
  int next = 0;
};

struct MainScreen {
  bool moveMode = false;
  PrintSettings printSettings;  // the print dialog's last choices
  TitleLine title;
};

void HelpBox();    // the panel without a mouse (rows 14 to 24)
void MouseMenu();  // the button board with a mouse (rows 14 to 25)

// Draws the whole main screen (clears it, status lines, panel, title) and empties the current
// archive and graphic file; iGifFlag 0, iScreen 0.
void DrawMainScreen(MainScreen& screen);

// One idle step of the title: the highlight moves on by one letter.
void StepTitle(TitleLine& title);
// Puts the highlighted letter back in light blue (a command is about to run).
void SettleTitle(const TitleLine& title);

// Flips the move mode and shows its new state on the panel.
void SwitchMoveMode(MainScreen& screen);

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
