// The main screen's status lines: the current directory (row 3) and the free disk space (row 4).
#pragma once

namespace velk {

void DisplayCwd();
void ShowDiskFree();

}  // namespace velk
