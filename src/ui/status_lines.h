// The main screen's status lines: the current directory (row 3) and the free disk space (row 4).
// The archive commands call both after they change the disk or the directory.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// Row 3: "Current directory:    " and szCwd, light green, in 79 characters (a longer path loses
// components from its middle).
void DisplayCwd();
// Row 2: "Current archive file: " and `name` (the archive as chosen, or "<NONE>"), light red, in 79
// characters as above.
void ShowArchiveLine(const std::string& name);
// Rows 2 and 3 again, with their paths shortened to the columns that a list or a message leaves
// them (44 and 49): WipeScreen clears the rest of those rows, and a path cut there by the clearing
// would name another folder. Rows not yet drawn by the two functions above are left alone.
void NarrowStatusLines();
// Rows 2 and 3 again in their full width, once the work area is the main screen's again.
void WidenStatusLines();
// Forgets the paths rows 2 and 3 were drawn with (a new screen, as at start and in tests).
void ForgetStatusLines();
// Row 4: "Available disk space: " and the free bytes of the current directory's file system, white;
// "Available disk space: ?" when the system cannot tell.
void ShowDiskFree();

// A size with thousands separators, right-aligned in 11 characters: the same text as SprintfComma
// for values up to 999,999,999 (ten blanks and 0 for 0); larger values, which a 32-bit size cannot
// hold, keep a separator between every group ("250,123,456,789").
std::string CommaText(int64_t value);

// A count or size with thousands commas and no padding ("58,788").
std::string CountText(int64_t value);

}  // namespace velk
