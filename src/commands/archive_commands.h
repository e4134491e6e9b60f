// The archive commands of the main screen.
#pragma once

namespace velk {

void AddCommand(int moveMode);   // F6
void ExtractCommand();           // F7
void ViewFromArchiveCommand();   // F8
void CreateCommand();            // ALT-C
void DeleteCommand();            // F5
void DescribeCommand();          // ALT-D

}  // namespace velk
