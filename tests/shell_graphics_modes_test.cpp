// The command-line graphic modes: "-c" over patterns and shell-expanded lists, the slide show's
// order and its stop on a key, viewing file after file, and the error log of a conversion run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/reporter.h"
#include "graphics_show_support.h"
#include "shell/modes.h"
#include "ui/keys.h"

namespace velk {
namespace {

using namespace testing_support;

// Keeps the colour of the top-left pixel of every frame shown.
class RecordingDisplay : public platform::HeadlessDisplay {
 public:
  std::vector<kit::Rgb> shown;
  void ShowFrame(const platform::Frame& f) override {
    HeadlessDisplay::ShowFrame(f);
    shown.push_back({f.rgb[0], f.rgb[1], f.rgb[2]});
  }
};

// A key is pressed once `after` pictures have been shown.
class KeyAfterFrames : public platform::HeadlessConsole {
 public:
  const RecordingDisplay* display = nullptr;
  size_t after = 0;
  bool pressed = false;
  bool KeyWaiting() override {
    if (!pressed && display->shown.size() >= after) {
      keys.push_back('k');
      pressed = true;
    }
    return HeadlessConsole::KeyWaiting();
  }
};

constexpr kit::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kGrey{90, 90, 90};

bool Same(const kit::Rgb& a, const kit::Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string Names(const std::vector<kit::Rgb>& shown) {
  std::string s;
  for (const kit::Rgb& c : shown)
    s += Same(c, kRed) ? 'R' : Same(c, kGreen) ? 'G' : Same(c, kBlue) ? 'B' : Same(c, kGrey) ? 'g' : '?';
  return s;
}

class GraphicModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto console = std::make_unique<KeyAfterFrames>();
    auto display = std::make_unique<RecordingDisplay>();
    console_ = console.get();
    display_ = display.get();
    console_->display = display_;
    console_->after = 1000;
    platform::InstallConsole(std::move(console));
    platform::InstallDisplay(std::move(display));
    unsetenv("VELK_VIDEO");
    SetRunMode(1);
    iMouse = 0;
    iKeyHit = 0;
  }
  void TearDown() override {
    kit::setvideomode(kit::kTextMode);
    SetRunMode(0);
    iKeyHit = 0;
  }
  template <typename F>
  std::string Quietly(F run) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run();
    ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }

  ScratchDir dir_;
  KeyAfterFrames* console_ = nullptr;
  RecordingDisplay* display_ = nullptr;
};

TEST_F(GraphicModesTest, SlideShowGoesPatternByPatternUntilAKey) {
  ASSERT_EQ(WritePicture("a1.bmp", 8, 8, 24, Solid(kRed)), 0);
  ASSERT_EQ(WritePicture("a2.bmp", 8, 8, 24, Solid(kGreen)), 0);
  ASSERT_EQ(WritePicture("b1.gif", 8, 8, 8, Solid(kBlue)), 0);
  ASSERT_EQ(WritePicture("c1.bmp", 8, 8, 24, Solid(kGrey)), 0);
  console_->after = 4;
  int code = -1;
  Quietly([&] { code = RunSlideShow({"-s", "a*.bmp", "b*.gif"}); });
  EXPECT_EQ(code, 0);
  // First pattern, second pattern, then the first again; the key ends the picture that stood when
  // it came at once and stops the show, and the rest of that pattern goes by unseen.
  EXPECT_EQ(Names(display_->shown), "RGBR");
  EXPECT_EQ(iKeyHit, 1);
  EXPECT_TRUE(console_->keys.empty()) << "the key is read, so it never reaches the shell";
  EXPECT_EQ(CurrentReporter().Pacing(), ViewPacing::kTimed);
  EXPECT_FALSE(display_->showingGraphics);
  EXPECT_EQ(console_->now, 3u * 5000u);
}

TEST_F(GraphicModesTest, SlideShowThatFindsNothingEnds) {
  int code = -1;
  // Nothing matched is a failure, said once for each pattern; no pattern is a wrong command line.
  ::testing::internal::CaptureStderr();
  code = RunSlideShow({"-s", "*.none", "nothing*.gif"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velk: no file matches *.none\nvelk: no file matches nothing*.gif\n");
  EXPECT_EQ(code, 1);
  Quietly([&] { code = RunSlideShow({"-s"}); });
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(display_->shown.empty());
}

TEST_F(GraphicModesTest, ViewingFileAfterFile) {
  ASSERT_EQ(WritePicture("a.bmp", 8, 8, 24, Solid(kRed)), 0);
  ASSERT_EQ(WritePicture("b.bmp", 8, 8, 24, Solid(kGreen)), 0);
  ASSERT_EQ(WritePicture("c.bmp", 8, 8, 24, Solid(kBlue)), 0);

  // Plain keys: each prompt, each picture; the last picture stays until a key.
  console_->keys = {'1', '2', '3', '4', '5', '6'};
  std::string out = Quietly([&] { RunViewing({"velk", "*.bmp"}); });
  EXPECT_EQ(Names(display_->shown), "RGB");
  EXPECT_TRUE(console_->keys.empty());
  EXPECT_FALSE(display_->showingGraphics);
  EXPECT_EQ(CurrentReporter().Pacing(), ViewPacing::kAskEach);
  EXPECT_NE(out.find("Loading c.bmp(Info: 8x8, 24 bits/pixel)\n"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::deque<int> keys;
    const char* shown;
  };
  const Case cases[] = {
      {{"*.bmp"}, {kEsc, 'x'}, ""},         // ESC at the prompt, then one more key
      {{"*.bmp"}, {'1', kEsc, 'x'}, "R"},   // ESC on the picture, then one more key
      {{"c.bmp", "a.bmp"}, {'1', '2', '3', '4'}, "BR"},  // an expanded list, in its order
      {{"*.none"}, {}, ""},                 // nothing found: said, no key waited for
  };
  for (const Case& c : cases) {
    display_->shown.clear();
    console_->keys = c.keys;
    iKeyHit = 0;
    Arguments args = c.args;
    args.insert(args.begin(), "velk");
    Quietly([&] { RunViewing(args); });
    EXPECT_EQ(Names(display_->shown), c.shown) << c.args[0];
    EXPECT_TRUE(console_->keys.empty()) << c.args[0];
    EXPECT_FALSE(display_->showingGraphics);
  }
}

TEST_F(GraphicModesTest, ConversionNeedsPatternAndType) {
  for (const Arguments& args : {Arguments{"-c"}, Arguments{"-c", "*.bmp"}}) {
    console_->bells = 0;
    int code = -1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    code = RunConversion(args);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.substr(0, err.find('\n')), "velk: -c: Invalid syntax for conversion: the files and the type are both needed");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(console_->bells, 1);
  }
  EXPECT_FALSE(Exists("velk.log"));
}

TEST_F(GraphicModesTest, ConversionOfPatternsAndLists) {
  auto photo = [](int x, int y) {
    return kit::Rgb{static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 9), static_cast<uint8_t>(x ^ y)};
  };
  struct Case {
    Arguments args;
    std::vector<std::string> written;
    int quality;  // of the JPEG files written, 0 for other targets
  };
  const Case cases[] = {
      {{"-c", "*.pcx", "gif", "50"}, {"p1.gif", "p2.gif"}, 0},
      {{"-c", "a.bmp", "b.bmp", "gif"}, {"a.gif", "b.gif"}, 0},
      {{"-c", "*.bmp", "g"}, {"a.gif", "b.gif"}, 0},
      {{"-c", "*.bmp", "jpg"}, {"a.jpg", "b.jpg"}, 100},
      {{"-c", "a.bmp", "jpg", "75"}, {"a.jpg"}, 75},
      {{"-c", "a.bmp", "b.bmp", "jpeg", "60.5"}, {"a.jpg", "b.jpg"}, 60},
      {{"-c", "x.y.tif", "tga"}, {"x.y.tga"}, 0},
      {{"-c", "sub/*.bmp", "tif"}, {"sub/s.tif"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    std::filesystem::create_directory("sub");
    ASSERT_EQ(WritePicture("a.bmp", 16, 16, 24, photo), 0);
    ASSERT_EQ(WritePicture("b.bmp", 16, 16, 24, photo), 0);
    ASSERT_EQ(WritePicture("p1.pcx", 16, 16, 8, photo), 0);
    ASSERT_EQ(WritePicture("p2.pcx", 16, 16, 8, photo), 0);
    ASSERT_EQ(WritePicture("x.y.tif", 16, 16, 24, photo), 0);
    ASSERT_EQ(WritePicture("sub/s.bmp", 16, 16, 24, photo), 0);
    size_t before = std::distance(std::filesystem::directory_iterator("."), {});
    Quietly([&] { RunConversion(c.args); });
    EXPECT_FALSE(Exists("velk.log")) << ReadFile("velk.log");
    for (const std::string& name : c.written) {
      ASSERT_TRUE(Exists(name)) << name;
      if (c.quality) {
        EXPECT_EQ(LargestQuantiser(name), ExpectedLargest(c.quality)) << name;
      }
    }
    size_t after = std::distance(std::filesystem::directory_iterator("."), {});
    size_t here = 0;
    for (const std::string& name : c.written) here += name.find('/') == std::string::npos;
    EXPECT_EQ(after, before + here) << "nothing else is written";
  }
}

TEST_F(GraphicModesTest, ErrorLogHoldsTheFailedFilesOnly) {
  ASSERT_EQ(WritePicture("good.bmp", 16, 16, 24, Solid(kRed)), 0);
  WriteFile("velk.log", "from an earlier run\n");
  std::string velk = VELK_BINARY;
  Shell("'" + velk + "' -c '*.bmp' gif </dev/null >/dev/null 2>&1");
  EXPECT_TRUE(Exists("good.gif"));
  EXPECT_FALSE(Exists("velk.log")) << "a run starts without a log and logs nothing when all went well";

  WriteFile("bad.bmp", "BM but no picture");
  ASSERT_EQ(WritePicture("line.bmp", 16, 16, 1, Solid(kRed)), 0);
  WriteFile("worse.bmp", "BM");
  std::string err = Shell("'" + velk + "' -c '*.bmp' pcx </dev/null 2>&1 >/dev/null; echo \"exit $?\"");
  EXPECT_EQ(ReadFile("velk.log"),
            "bad.bmp is an invalid BMP file.\n"
            "worse.bmp is an invalid BMP file.\n");
  EXPECT_EQ(err,
            "velk: bad.bmp is an invalid BMP file.\n"
            "velk: worse.bmp is an invalid BMP file.\n"
            "exit 1\n");
  EXPECT_TRUE(Exists("good.pcx"));
  EXPECT_TRUE(Exists("line.pcx"));
}

// Where the log cannot be written (a read-only folder; here a folder holds its name), the details it
// promised go to the error output instead of being lost.
TEST_F(GraphicModesTest, AnUnwritableLogPutsTheDetailsOnTheErrorOutput) {
  WriteFile("bad.bmp", "BM but no picture");
  std::filesystem::create_directory("velk.log");
  std::string velk = VELK_BINARY;
  std::string err = Shell("'" + velk + "' -c bad.bmp gif </dev/null 2>&1 >/dev/null");
  EXPECT_EQ(err, "velk: bad.bmp is an invalid BMP file.\n");
}

// A file-size limit (ulimit -f) stops the conversion's write as a full disk would: the failure is
// logged, the run goes on, and no half-written file or temporary is left.
TEST_F(GraphicModesTest, AFileSizeLimitIsAFailedWrite) {
  ASSERT_EQ(WritePicture("big.bmp", 400, 400, 24, Solid(kRed)), 0);
  std::string velk = VELK_BINARY;
  // The shell and velk start with the signal's default action, as from a terminal.
  struct sigaction previous {}, fresh {};
  fresh.sa_handler = SIG_DFL;
  sigaction(SIGXFSZ, &fresh, &previous);
  std::string out =
      Shell("ulimit -f 100; '" + velk + "' -c big.bmp tif </dev/null >/dev/null 2>&1; echo \"exit $?\"");
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(out, "exit 1\n");
  EXPECT_EQ(ReadFile("velk.log"), "Can't write big.tif: File too large; big.bmp was not converted.\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("."))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.bmp", "velk.log"}));

  // A target it may not replace is named with the reason too.
  std::filesystem::create_directory("big.gif");
  Shell("'" + velk + "' -c big.bmp gif </dev/null >/dev/null 2>&1");
  EXPECT_EQ(ReadFile("velk.log"), "Can't write big.gif: Is a directory; big.bmp was not converted.\n");
}

}  // namespace
}  // namespace velk
