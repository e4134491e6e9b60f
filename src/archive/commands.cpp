// The archive commands are not built yet: until they are, their keys do nothing, as a key whose
// command is not present.
#include "archive/commands.h"

namespace velk {

void AddCommand(int) {}
void ExtractCommand() {}
void ViewFromArchiveCommand() {}
void CreateCommand() {}
void DeleteCommand() {}
void DescribeCommand() {}

}  // namespace velk
