/*
 * Looks a key up in the command table, runs its command when the row's needs are met, then redraws
 * what the row's flags ask for, wiping before any line is drawn.
 */
#include "shell/dispatch.h"

#include "commands/picture_commands.h"
#include "shell/mainscreen.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void DispatchKey(int key, MainScreen& screen) {
  const MainCommand* command = MainCommandFor(key);
  if (!command || !command->run || !NeedsMet(command->needs)) return;
  command->run(screen.commands, key);
  if (command->after & kWipeWorkArea) WipeScreen();
  if (command->after & kDiskLine) ShowDiskFree();
  if (command->after & kGifHint) CheckGifFlag();
  if (command->after & kMoveModeText) ShowMoveMode(screen.commands.moveMode);
}

}  // namespace velk
