// The reporter chosen with the run mode, and the record that carries a job's messages to the
// thread that owns the output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui_support.h"

namespace velk {
namespace {

using test::CommandLineUiTest;

TEST(Reporter, TheRunModeChoosesPacingNamesAndProgress) {
  struct Row {
    int16_t mode;
    ViewPacing pacing;
    bool screen;
  };
  for (Row row : {Row{0, ViewPacing::kOnScreen, true}, Row{1, ViewPacing::kAskEach, false},
                  Row{2, ViewPacing::kAskEach, false}, Row{3, ViewPacing::kTimed, false}}) {
    SetRunMode(row.mode);
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(CurrentReporter().Pacing(), row.pacing);
    EXPECT_EQ(CurrentReporter().ShowsProgress(), row.screen);
    EXPECT_EQ(CurrentReporter().HoldsForTheBell(), row.screen);
    // The screen shows every byte as its glyph; a console gets the control byte escaped.
    EXPECT_EQ(CurrentReporter().ShownName("a\x1b" "b") == "a\x1b" "b", row.screen);
  }
  SetRunMode(0);
}

TEST_F(CommandLineUiTest, ARecordReplaysInOrderIntoTheLog) {
  RecordingReporter record(CurrentReporter());
  record.Info("first", 0);
  record.Error("broken one");
  record.Error("broken two");
  EXPECT_EQ(record.Texts(), (std::vector<std::string>{"first", "broken one", "broken two"}));
  EXPECT_EQ(record.Pacing(), ViewPacing::kAskEach);
  EXPECT_FALSE(record.ShowsProgress());
  record.Replay(CurrentReporter());
  EXPECT_TRUE(record.Texts().empty());
  std::ifstream log(kLogName);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str(), "broken one\nbroken two\n");
}

// The run's reporter is the main thread's: a helper thread that reaches for it (or overrides it)
// is a fault that ends the program at once, before any message goes astray.
TEST(ReporterDeathTest, OnlyTheMainThreadReachesTheRunsReporter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto onHelper = [](auto work) {
    std::thread helper(work);
    helper.join();
  };
  EXPECT_DEATH(onHelper([] { CurrentReporter().Error("x"); }), "CurrentReporter was called on a helper thread");
  RecordingReporter record(CurrentReporter());
  EXPECT_DEATH(onHelper([&record] { ReporterOverride into(record); }), "ReporterOverride was called on a helper thread");
}

}  // namespace
}  // namespace velk
