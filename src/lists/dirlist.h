// The directory and drive chooser's list: the subdirectories of the current directory (with ".."
// except at a drive's root), sorted, then one entry "[C]", "[D]" ... for each drive from C: to
// iLastDrive. Filled into GraphicFiles (iNumberOfGraphicFiles) and drawn in the box of rows 7 to 13,
// columns 33 to 50, with its help text.
#pragma once

namespace velk {

void PrepareDir();

}  // namespace velk
