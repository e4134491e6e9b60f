// The main screen's dispatcher: a key's row of the command table (commands/main_commands.h) is
// checked for what it needs, run, and followed by what the row says the screen draws again.
#pragma once

#include "commands/main_commands.h"

namespace velk {

struct MainScreen;

// Runs the command of `key` (anything but ESC); codes the table does not name do nothing.
void DispatchKey(int key, MainScreen& screen);

}  // namespace velk
