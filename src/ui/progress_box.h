// The "PROGRESS" box and its row of marks on the screen, for the chunk coders' progress
// (commands/screen_progress.h connects it to them).
#pragma once

#include <cstdint>

namespace velk {

void DrawProgressBoxOnScreen(int16_t start);
void DrawProgressMarkOnScreen(int16_t p);

}  // namespace velk
