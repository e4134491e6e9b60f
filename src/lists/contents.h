// The archive contents view: the directory of the current archive (CurrentArchive,
// iNumberOfArchiveFiles) as a table of name, old size, new size with the saving, and description,
// handed to the list picker.
//
// Modes: 30 look only (shows the bytes saved over all entries; returns 27), 32 mark entries (the
// marked entries' cMark is set after 13), 34 choose one entry (iChoice after 13). Marks are cleared
// on entry. An archive without entries gives "There aren't any files in the archive." and 27. The
// title (e.g. "EXTRACT FILES FROM %s" with szChosenArchiveFile) is written on the box's top line;
// one too long for the box is shortened in its middle with "...". The caller sets iScreen to its
// command's key first, so that clicks map to this list.
#pragma once

#include <string>

#include "ui/layout.h"  // ListMode

namespace velk {

int ListArchive(int mode, const std::string& title);

}  // namespace velk
