// The directory and drive chooser's list: the subdirectories of the current directory (with ".."
// except at a drive's root), sorted, then one entry "[C]", "[D]" ... for each drive from C: to
// iLastDrive. Filled into GraphicFiles (iNumberOfGraphicFiles) and drawn in the box of rows 7 to 13,
// columns 33 to 50, with its help text.
#pragma once

namespace velk {

// With `hidden`, the directories whose names start with '.' are listed too. A directory that
// cannot be read says so first ("Can't read the directory X: Permission denied."); the chooser
// then offers the way up and the drives.
void PrepareDir(bool hidden = false);

// True in a drive's root (or "/"): there is no folder above.
bool AtDriveRoot();

}  // namespace velk
