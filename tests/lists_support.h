// Shared helpers of the main screen and list tests: a headless console that can never hang a test,
// a temporary directory tree to walk, and readers of the 80x25 cells.
#pragma once

#include "lists/picker.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <deque>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "ui/notice.h"
#include "ui/reporter.h"
#include "ui/status_lines.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "state/globals.h"

namespace velk::testing {

// A Headless console whose script, once it has run dry, answers ESC after a while of idle polling,
// so a test that goes wrong fails instead of waiting for ever.
class TestConsole : public platform::HeadlessConsole {
 public:
  int idlePolls = 0;
  // The screen as it stood each time a key was taken: shots[k] shows the result of the first k keys.
  bool snapshot = false;
  std::vector<platform::CellBuffer> shots;
  // Called with each key just before the program receives it.
  std::function<void(int)> onKey;
  // When set, ESC arrives once the virtual clock reaches this time.
  uint64_t escAtMs = 0;
  // Keys that arrive once the virtual clock reaches their time, in order.
  std::deque<std::pair<uint64_t, int>> timedKeys;

  // Every screen shown with Present (message boxes that only pause show up here).
  bool recordPresents = false;
  std::vector<platform::CellBuffer> presented;
  void Present() override {
    HeadlessConsole::Present();
    if (recordPresents) presented.push_back(screen);
  }
  bool Showed(int row, const std::string& text) const {
    for (const auto& shot : presented)
      if (shot.RowText(row).find(text) != std::string::npos) return true;
    return false;
  }

  int ReadKey() override {
    if (snapshot) shots.push_back(screen);
    int key = HeadlessConsole::ReadKey();
    if (onKey) onKey(key);
    return key;
  }
  bool KeyWaiting() override {
    if (!keys.empty()) return true;
    if (!timedKeys.empty() && now >= timedKeys.front().first) {
      keys.push_back(timedKeys.front().second);
      timedKeys.pop_front();
      return true;
    }
    if (!timedKeys.empty()) return false;
    if (escAtMs && now >= escAtMs) {
      escAtMs = 0;
      keys.push_back(27);
      return true;
    }
    if (!mouse.empty()) return false;
    if (++idlePolls > 20000) {
      idlePolls = 0;
      return true;  // ReadKey then gives keyWhenEmpty (ESC)
    }
    return false;
  }
};

inline TestConsole& InstallTestConsole() {
  auto console = std::make_unique<TestConsole>();
  TestConsole& ref = *console;
  platform::InstallConsole(std::move(console));
  return ref;
}

// The state a fresh interactive run starts from.
inline void ResetGlobals(int mouse) {
  SetRunMode(0);
  iScreen = 0;
  iMouse = static_cast<int16_t>(mouse);
  iClick = 0;
  iMouseRow = iMouseColumn = 0;
  iGifFlag = 0;
  iCurrentRow = iScrollCount = iChoice = 0;
  iNumberOfGraphicFiles = iNumberOfArchives = iNumberOfArchiveFiles = 0;
  szChosenGraphicFile[0] = 0;
  szChosenArchiveFile[0] = 0;
  for (auto* list : {&GraphicFiles, &ArchiveFiles}) list->assign(kMaxListEntries, FileRecord{});
  ForgetStatusLines();
  ForgetNotice();
  ResetListShapes();
  ResetListSettings();
  for (FileRecord& r : CurrentArchive) r = FileRecord{};
}

// A temporary directory that is current while the object lives; removed afterwards.
class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/velk-lists-XXXXXX";
    root_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  ~TempTree() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ignored))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void Dir(const std::string& rel) const { std::filesystem::create_directories(Path(rel)); }
  void File(const std::string& rel, size_t size = 10) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << std::string(size, 'x');
  }

 private:
  std::string root_;
  std::filesystem::path previous_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

inline const platform::CellBuffer& Screen() { return platform::GetConsole().screen; }

// The characters from (row, column), `length` of them, as code page 437 bytes.
inline std::string TextAt(int row, int column, int length) {
  return Screen().RowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
}
inline uint8_t AttrAt(int row, int column) { return Screen().At(row, column).attr; }
inline uint8_t CharAt(int row, int column) { return Screen().At(row, column).ch; }

// A row as readable text: code page 437 glyphs in UTF-8, trailing blanks removed.
inline std::string RowGlyphs(int row) {
  std::string out;
  for (unsigned char c : Screen().RowText(row)) out += platform::Cp437ToUtf8(c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Attribute of a foreground on a background.
constexpr uint8_t Attr(int foreground, int background) {
  return static_cast<uint8_t>((foreground & 0x8F) | ((background & 7) << 4));
}

}  // namespace velk::testing
