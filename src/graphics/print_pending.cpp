// Printing is not built yet: until it is, its key does nothing, as a key whose command is not
// present.
#include "graphics/commands.h"

namespace velk {

void PrintCommand() {}

}  // namespace velk
