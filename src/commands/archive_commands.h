// The archive commands of the main screen.
#pragma once

namespace velk {

void AddCommand(int moveMode);   // F6
void ExtractCommand();           // F7
void ViewFromArchiveCommand();   // F8
void CreateCommand();            // ALT-C
void DeleteCommand();            // F5
void DescribeCommand();          // ALT-D

// False, after "You haven't chosen an archive file yet.", when there is no current archive: the
// first step of every command but ALT-C, and of F4's list.
bool ArchiveChosen();

}  // namespace velk
