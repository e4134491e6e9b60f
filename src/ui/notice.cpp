/*
 * Shows one timed notice at a time, its state being a flag and a deadline. ShowNotice draws the
 * box and sets both; NoticeTick, called repeatedly, blanks the rows on a key or once the deadline
 * passes. A newer notice simply restarts the time.
 */
#include "ui/notice.h"

#include <cstdint>

#include "platform/console.h"
#include "ui/fit_text.h"
#include "ui/reporter.h"
#include "ui/screen.h"
#include "ui/text_cells.h"

namespace velk {
namespace {

// The information box's rows and the width of text inside its frame.
constexpr int kTop = 7, kBottom = 9;
constexpr size_t kTextWidth = 74;

// gUntil means something only while this is true.
bool gShown = false;
uint64_t gUntil = 0;

}  // namespace

void ShowNotice(const std::string& text) {
  if (CurrentReporter().Pacing() != ViewPacing::kOnScreen) return;  // the interactive screen only
  DrawBox(10, kTop, 2, kBottom, 79, "INFORMATION");
  DisplayCentred(kTop + 1, FitText(text, kTextWidth), 14);
  auto& console = platform::GetConsole();
  console.Present();
  gShown = true;
  gUntil = console.NowMs() + kNoticeMs;
}

void NoticeTick(bool keyCame) {
  if (!gShown) return;
  if (!keyCame && platform::GetConsole().NowMs() < gUntil) return;
  gShown = false;
  SetBackground(0);
  for (int row = kTop; row <= kBottom; ++row) XYclreol(row, 1);
}

bool NoticeShown() { return gShown; }

void ForgetNotice() { gShown = false; }

// Only adds an "s", so the noun needs a regular plural; 0 gives "0 files".
std::string CountOf(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A path ending in '/' gives an empty name.
std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace velk
