// The warning tone: on the screen it holds the program a moment; in the command-line modes it rings
// without waiting, so a batch of refusals does not sleep once a file.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/reporter.h"
#include "ui/screen.h"

namespace velk {
namespace {

TEST(Bell, WaitsOnTheScreenOnly) {
  platform::HeadlessConsole& console = platform::InstallHeadless();
  for (int16_t screenType : {int16_t{0}, int16_t{1}}) {
    SetRunMode(screenType);
    console.bells = 0;
    uint64_t before = console.NowMs();
    Bell();
    Bell();
    EXPECT_EQ(console.bells, 2) << screenType;
    EXPECT_EQ(console.NowMs() - before, screenType == 0 ? 600u : 0u) << screenType;
  }
  SetRunMode(0);
}

}  // namespace
}  // namespace velk
