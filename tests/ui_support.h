// Shared set-up of the text-interface tests: a fresh Headless console and the interface's globals
// back at their start values, and readers for cells.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "state/globals.h"
#include "ui/notice.h"
#include "ui/reporter.h"
#include "ui/status_lines.h"

namespace velk::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = &platform::InstallHeadless();
    iMouse = 0;
    iScreen = 0;
    SetRunMode(0);
    iClick = 0;
    iCursor = 0;
    iMouseRow = iMouseColumn = 0;
    std::memset(ScreenContents, 0, sizeof ScreenContents);
    ForgetStatusLines();
    ForgetNotice();
  }
  void TearDown() override { platform::InstallHeadless(); }

  platform::CellBuffer& screen() { return console->screen; }
  // The characters of row `row` from `first` to `last`, inclusive, as CP437 bytes.
  std::string Text(int row, int first, int last) {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(screen().At(row, c).ch);
    return s;
  }
  uint8_t Attr(int row, int column) { return screen().At(row, column).attr; }
  void Fill(uint8_t ch, uint8_t attr) { screen().cells.fill({ch, attr}); }

  platform::HeadlessConsole* console = nullptr;
};

// A command-line run (run mode 1) in a fresh current directory of its own, where velk.log goes.
class CommandLineUiTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("velk-ui-log-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    SetRunMode(1);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    UiTest::TearDown();
  }
  std::filesystem::path old_, dir_;
};

}  // namespace velk::test
