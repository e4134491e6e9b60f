/*
 * Draws the progress box with its first marks, then one further mark per call, presenting the
 * console each time.
 */
#include "commands/progress_box.h"

#include <string>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/screen.h"

namespace velk {
namespace {

// An empty szMark falls back to the single byte 219.
std::string Mark() { return szMark[0] ? std::string(szMark) : std::string(1, static_cast<char>(219)); }

}  // namespace

void DrawProgressBoxOnScreen(int16_t start) {
  DrawBox(15, 11, 24, 13, 56, "PROGRESS");
  const std::string mark = Mark();
  // A start of 3 fills columns 25, 26 and 27.
  for (int p = 0; p < start && p < 80; ++p) Display(12, 25 + p, mark, 9, 0);
  platform::GetConsole().Present();
}

void DrawProgressMarkOnScreen(int16_t p) {
  if (p < 0 || p >= 80) return;
  Display(12, 25 + p, Mark(), 9, 0);
  platform::GetConsole().Present();
}

}  // namespace velk
