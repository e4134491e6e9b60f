// The demo folder: every picture that velkdemo makes can be shown, the GIF carries its comment, and
// the demo archive holds some of the pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ui/reporter.h"
#include "graphics/show.h"
#include "graphics_show_support.h"

namespace velk {
namespace {

using namespace testing_support;

// Runs the demo tool in a scratch directory, then sends each file in its pictures folder through
// ShowFile on a headless display, judging success by the frame count and the absence of velk.log.
// The later checks read what that one run left behind, through paths relative to the current
// directory.
TEST(DemoFolder, EveryPictureCanBeShown) {
  ScratchDir dir;
  std::string tool = VELK_TOOL_velkdemo;
  std::string out = Shell("'" + tool + "' pictures archives 2>&1; echo \"exit $?\"");
  ASSERT_NE(out.find("exit 0"), std::string::npos) << out;

  platform::HeadlessConsole& console = platform::InstallHeadless();
  platform::HeadlessDisplay& display = platform::InstallHeadlessDisplay();
  // Mode 3 shows pictures as a timed slide show, so no keys need queueing.
  SetRunMode(3);
  std::filesystem::current_path("pictures");
  std::set<std::string> extensions;
  int shown = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    // "plasma.gif" gives "gif"; without a dot, npos + 1 wraps to 0 and the whole name goes in,
    // failing the set comparison below.
    extensions.insert(name.substr(name.rfind('.') + 1));
    ::testing::internal::CaptureStdout();
    ShowFile(name.c_str(), "", 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(Exists("velk.log")) << name << ": " << ReadFile("velk.log");
    // Each file must add exactly one frame, so one refusal also upsets the count for the files
    // after it.
    EXPECT_EQ(display.frames, ++shown) << name;
  }
  EXPECT_EQ(extensions, (std::set<std::string>{"bmp", "gif", "jpg", "pcx", "tga", "tif"}));
  EXPECT_GE(shown, 6);
  (void)console;

  char comment[2000] = {};
  kit::getgifcomment("plasma.gif", comment, sizeof comment);
  EXPECT_NE(std::strstr(comment, "ALT-S"), nullptr) << comment;

  // The archive path starts at the scratch directory, one level above pictures.
  std::filesystem::current_path("..");
  std::string listing = Shell("'" + std::string(VELK_BINARY) + "' -la archives/demo.vlk");
  EXPECT_NE(listing.find("bars.bmp"), std::string::npos) << listing;
  EXPECT_NE(listing.find("plasma.gif"), std::string::npos) << listing;
  SetRunMode(0);
}

}  // namespace
}  // namespace velk
