// Collecting the files the user picks from, drawing their list box and handing it to the picker.
//
// Mode 0 (choose the current graphic file) and mode 31 (mark files to add) collect the graphic files
// of the current directory (every extension of the codec table, in any case; ordinary files) into
// GraphicFiles; mode 1 (choose the current archive) collects szVelkDir/*.vlk into ArchiveFiles.
// Names are sorted; a name longer than 12 characters is shown shortened and kept whole in
// sLongName (lists/names.h). Every file found is listed, the lists growing past 256 entries as
// needed. Returns 13 (chosen, or mode 31 finished) or 27 (ESC, or nothing found: "There are no
// graphic files in this directory." / "No archive files exist.", and no box drawn). The caller sets
// iScreen to its command's key first, so that clicks map to this list.
#pragma once

#include <string>

#include "ui/layout.h"  // ListMode
#include <vector>

namespace velk {

int GetFiles(int mode);

// The graphic file patterns, one for each extension of the codec table (*.jpg, *.jpeg, ...), in the
// order they are searched; a name is found by the pattern of its last extension only.
std::vector<std::string> GraphicPatterns();

}  // namespace velk
