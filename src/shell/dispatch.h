// The key table of the main screen: what each command key runs, the checks before it ("archive
// needed", "graphic needed") and what is redrawn after it.
#pragma once

#include <string>

namespace velk {

struct MainScreen;

// Runs the command of `key` (anything but ESC); codes the table does not name do nothing.
void DispatchKey(int key, MainScreen& screen);

// The destination of a conversion key (ALT-1 to ALT-6): the name up to its first '.' (all of it
// without one) and the target type's extension (".bmp" ... ".tif").
std::string ConversionTarget(const std::string& name, int key);

}  // namespace velk
