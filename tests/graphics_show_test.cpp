// ShowFile: the display mode for each size and depth, the refusals and their order, the three ways
// of viewing, and every conversion rule with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ui/reporter.h"
#include "graphics/show.h"
#include "graphics_show_support.h"
#include "kit/thumbnail.h"
#include "ui/keys.h"

namespace velk {
namespace {

using namespace testing_support;

// Drives ShowFile end to end on a headless console and display, with picture files that each test
// writes first. Show returns what one call printed and Log what it recorded, while display_ and
// console_ hold the frames drawn, the clock and the queued keys and clicks. Frame counts and the
// log build up within a test, so a test that calls Show repeatedly compares with earlier values or
// removes velk.log in between. SetUp and TearDown reset the global run mode, mouse and key state
// and the environment that the calls share.
class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = &platform::InstallHeadless();
    display_ = &platform::InstallHeadlessDisplay();
    kit::ResetVideoCard();  // the card in the text mode, whatever an earlier test left
    unsetenv("VELK_VIDEO");
    // Run mode 1 serves the tests that convert or fail early; the viewing tests choose 0, 2 or 3
    // themselves.
    SetRunMode(1);
    iMouse = 0;
    iKeyHit = 0;
    iScreen = 0;
    // A baseline rather than an assumed 0, so that an image leaked by one test does not fail the
    // tests after it.
    liveImages_ = kit::LiveImages();
  }
  // This also runs after a failed ASSERT, so the memory limit, the environment and the video mode
  // do not carry over into the next test.
  void TearDown() override {
    // Every path released each image it reserved.
    EXPECT_EQ(kit::LiveImages(), liveImages_);
    kit::LimitConventionalMemory(0);
    unsetenv("VELKTMP");
    unsetenv("VELK_VIDEO");
    kit::setvideomode(kit::kTextMode);
    SetRunMode(0);
  }
  // Runs ShowFile; returns what it wrote to standard output.
  std::string Show(const std::string& name, const std::string& target = "", double quality = 100) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A stream cannot be captured again until its text is fetched, so standard error is fetched as
    // well although its text is dropped.
    ShowFile(name.c_str(), target.c_str(), quality);
    ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }
  // Calls append to velk.log, so this returns every message since the file was last removed.
  std::string Log() { return ReadFile("velk.log"); }

  ScratchDir dir_;
  platform::HeadlessConsole* console_ = nullptr;
  platform::HeadlessDisplay* display_ = nullptr;
  int liveImages_ = 0;
};

// Compares the three channels as one array, so that a mismatch prints both whole colours in a
// single failure.
void ExpectPixel(const platform::Frame& f, int x, int y, kit::Rgb c) {
  const uint8_t* p = f.Pixel(x, y);
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{c.r, c.g, c.b}))
      << "frame pixel " << x << "," << y;
}

TEST_F(ShowFileTest, DisplayModeForEachSizeAndDepth) {
  struct Case {
    int w, l, bpp;
    int screenW, screenH, depth;  // the mode's screen; 0 when refused
    const char* refusal;
  };
  const char* kCantDisplay = "Velk can't display p.bmp on your video card.\n";
  const Case cases[] = {
      {640, 480, 24, 640, 480, 24, nullptr},   // 0x240
      {641, 480, 24, 0, 0, 0, kCantDisplay},
      {640, 481, 24, 0, 0, 0, kCantDisplay},
      {640, 480, 1, 640, 480, 4, nullptr},     // 0x12
      {640, 480, 8, 640, 480, 8, nullptr},     // 0x211
      {640, 600, 8, 800, 600, 8, nullptr},     // 0x212
      {640, 601, 1, 1024, 768, 4, nullptr},    // 0x201
      {640, 769, 8, 1024, 768, 8, nullptr},    // 0x213: narrow and long is shown, cut
      {640, 769, 1, 1024, 768, 4, nullptr},
      {800, 600, 1, 800, 600, 4, nullptr},     // 0x200
      {800, 601, 8, 1024, 768, 8, nullptr},
      {801, 600, 8, 1024, 768, 8, nullptr},
      {1024, 768, 1, 1024, 768, 4, nullptr},
      {1280, 700, 8, 1024, 768, 8, nullptr},   // wide and short is shown, cut
      {800, 769, 8, 0, 0, 0, "Maximum resolution is 1024x768.  This file is 800x769.\n"},
      {641, 769, 24, 0, 0, 0, "Maximum resolution is 1024x768.  This file is 641x769.\n"},
      {801, 601, 24, 0, 0, 0, kCantDisplay},
  };
  SetRunMode(3);
  setenv("VELK_VIDEO", "all", 1);  // the card's modes and their limits, as asked for
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.l) + "x" + std::to_string(c.bpp));
    ASSERT_EQ(WritePicture("p.bmp", c.w, c.l, c.bpp, Solid({200, 100, 50})), 0);
    std::remove("velk.log");
    int framesBefore = display_->frames;
    uint64_t before = console_->now;
    std::string out = Show("p.bmp");
    if (c.refusal) {
      EXPECT_EQ(Log(), c.refusal);
      EXPECT_EQ(out.find("Loading"), std::string::npos) << "refused before loading";
      EXPECT_EQ(display_->frames, framesBefore);
      continue;
    }
    EXPECT_FALSE(Exists("velk.log")) << Log();
    ASSERT_EQ(display_->frames, framesBefore + 1);
    EXPECT_EQ(display_->frame.width, c.screenW);
    EXPECT_EQ(display_->frame.height, c.screenH);
    EXPECT_EQ(display_->frame.depth, c.depth);
    // The slide show: the picture stands 5 seconds, then the text screen is back.
    EXPECT_GE(console_->now - before, 5000u);
    EXPECT_FALSE(display_->showingGraphics);
    EXPECT_EQ(kit::CurrentVideoScreen().mode, kit::kTextMode);
    char announcement[80];
    std::snprintf(announcement, sizeof announcement, "Loading p.bmp(Info: %dx%d, %d bits/pixel)\n", c.w, c.l, c.bpp);
    EXPECT_EQ(out, announcement);
  }
}

TEST_F(ShowFileTest, PictureAtTheTopLeftCornerCutAtTheEdges) {
  SetRunMode(3);
  ASSERT_EQ(WritePicture("small.tga", 5, 3, 24, [](int x, int y) { return Corners(x, y, 5, 3); }), 0);
  Show("small.tga");
  const platform::Frame& f = display_->frame;
  ASSERT_EQ(f.width, 640);
  ExpectPixel(f, 0, 0, {255, 0, 0});
  ExpectPixel(f, 4, 0, {0, 255, 0});
  ExpectPixel(f, 0, 2, {0, 0, 255});
  ExpectPixel(f, 4, 2, {255, 255, 0});
  ExpectPixel(f, 1, 1, {255, 255, 255});
  ExpectPixel(f, 5, 0, {0, 0, 0});
  ExpectPixel(f, 0, 3, {0, 0, 0});

  // With the card's modes asked for, a 256-colour picture wider than the screen loses its right part.
  setenv("VELK_VIDEO", "all", 1);
  ASSERT_EQ(WritePicture("wide.gif", 1280, 700, 8,
                         [](int x, int y) {
                           if (x >= 1020) return kit::Rgb{0, 255, 0};
                           return y == 699 ? kit::Rgb{0, 0, 255} : kit::Rgb{255, 0, 0};
                         }),
            0);
  Show("wide.gif");
  const platform::Frame& w = display_->frame;
  ASSERT_EQ(w.width, 1024);
  ExpectPixel(w, 1019, 0, {255, 0, 0});
  ExpectPixel(w, 1023, 0, {0, 255, 0});
  ExpectPixel(w, 0, 699, {0, 0, 255});
  // Below the picture the screen shows palette entry 0 (here the first colour met, red).
  ExpectPixel(w, 0, 700, {255, 0, 0});
}

// Without VELK_VIDEO a picture larger than the largest mode for its depth is shown scaled down into
// it, keeping its aspect: a 3000x2000 photo in the 640x480 true-colour mode, a wide 256-colour
// picture in 1024x768.
TEST_F(ShowFileTest, LargePicturesAreScaledToFit) {
  SetRunMode(3);
  ASSERT_EQ(WritePicture("photo.tga", 3000, 2000, 24,
                         [](int x, int y) {
                           return y < 1000 ? (x < 1500 ? kit::Rgb{255, 0, 0} : kit::Rgb{0, 255, 0})
                                           : (x < 1500 ? kit::Rgb{0, 0, 255} : kit::Rgb{255, 255, 0});
                         }),
            0);
  Show("photo.tga");
  EXPECT_FALSE(Exists("velk.log")) << Log();
  const platform::Frame& f = display_->frame;
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.depth, 24);
  ExpectPixel(f, 0, 0, {255, 0, 0});
  ExpectPixel(f, 639, 0, {0, 255, 0});
  ExpectPixel(f, 0, 426, {0, 0, 255});  // 2000 rows become 427
  ExpectPixel(f, 639, 426, {255, 255, 0});
  ExpectPixel(f, 0, 427, {0, 0, 0});

  ASSERT_EQ(WritePicture("wide.gif", 2048, 700, 8, [](int x, int) { return x < 1024 ? kit::Rgb{255, 0, 0} : kit::Rgb{0, 0, 255}; }), 0);
  Show("wide.gif");
  const platform::Frame& w = display_->frame;
  ASSERT_EQ(w.width, 1024);
  ExpectPixel(w, 511, 349, {255, 0, 0});
  ExpectPixel(w, 512, 349, {0, 0, 255});
  ExpectPixel(w, 1023, 0, {0, 0, 255});
}

TEST_F(ShowFileTest, InteractiveViewingSavesAndRestoresTheScreen) {
  SetRunMode(0);
  iScreen = kAltV;
  ASSERT_EQ(WritePicture("p.gif", 5, 3, 8, [](int x, int y) { return Corners(x, y, 5, 3); }), 0);
  // One key answers the prompt and the other ends the viewing; the empty queue afterwards shows
  // that both were taken.
  console_->keys = {'a', 'b'};
  Show("p.gif");
  EXPECT_TRUE(console_->keys.empty());
  EXPECT_EQ(display_->frames, 1);
  EXPECT_EQ(display_->textReturns, 1);
  EXPECT_FALSE(display_->showingGraphics);
  // The screen comes back as it was saved, with the prompt box still on it.
  EXPECT_NE(console_->screen.RowText(8).find("Hit any key to view the image."), std::string::npos);
  EXPECT_FALSE(console_->screen.cursorVisible);

  // With a mouse a click answers both waits.
  iMouse = 1;
  // The key queue is empty by now, so only the two clicks can end the waits.
  console_->mousePresent = true;
  console_->Click(1, 1);
  console_->Click(12, 40);
  Show("p.gif");
  EXPECT_EQ(display_->frames, 2);
  EXPECT_NE(console_->screen.RowText(8).find("Hit any key or click the mouse to view the image."),
            std::string::npos);
  EXPECT_TRUE(console_->mouse.empty());
}

// A picture of unsuitable size is refused before loading, but a mode the card does not offer is
// found out only afterwards, so here the Loading line is printed and the refusal follows.
TEST_F(ShowFileTest, ModeNotOfferedIsRefusedAfterTheLoad) {
  ASSERT_EQ(WritePicture("p.gif", 64, 48, 8, Solid({1, 2, 3})), 0);
  // Only mode 0x12 is offered, while a 64x48 picture of 8 bits needs 0x211.
  setenv("VELK_VIDEO", "0x12", 1);
  SetRunMode(3);
  std::string out = Show("p.gif");
  EXPECT_EQ(out, "Loading p.gif(Info: 64x48, 8 bits/pixel)\n");
  EXPECT_EQ(Log(), "Velk can't display p.gif on your video card.\n");
  EXPECT_EQ(display_->frames, 0);

  // The VGA mode is driven without the VESA BIOS.
  ASSERT_EQ(WritePicture("line.bmp", 64, 48, 1, Solid({255, 255, 255})), 0);
  // The refusal of p.gif is still in the log and would hide that line.bmp succeeds.
  std::remove("velk.log");
  Show("line.bmp");
  EXPECT_FALSE(Exists("velk.log"));
  EXPECT_EQ(display_->frames, 1);
  EXPECT_EQ(display_->frame.depth, 4);

  // Interactively the saved screen comes back before the message.
  SetRunMode(0);
  setenv("VELK_VIDEO", "none", 1);
  console_->keys = {'a', 'b'};
  Show("p.gif");
  EXPECT_TRUE(console_->keys.empty()) << "the prompt and the error box each took a key";
  EXPECT_EQ(display_->frames, 1);
}

TEST_F(ShowFileTest, CommandLineViewingPromptsAndLeavesThePicture) {
  SetRunMode(2);
  ASSERT_EQ(WritePicture("p.gif", 5, 3, 8, Solid({9, 9, 9})), 0);
  // A single key is queued because ESC at the prompt ends the call, with no second wait.
  console_->keys = {kEsc};
  std::string out = Show("p.gif");
  EXPECT_EQ(out,
            "Loading p.gif(Info: 5x3, 8 bits/pixel)\n"
            "Hit any key to view the image (ESC to return to DOS).\n");
  // The key stays in the global iKeyHit, where a caller can tell ESC from any other answer.
  EXPECT_EQ(iKeyHit, kEsc);
  EXPECT_EQ(display_->frames, 0) << "ESC at the prompt skips the picture";

  // One key is enough here too: unlike interactive viewing, the call returns with the picture
  // still up.
  console_->keys = {'x'};
  Show("p.gif");
  EXPECT_EQ(iKeyHit, 'x');
  EXPECT_EQ(display_->frames, 1);
  EXPECT_TRUE(display_->showingGraphics) << "the caller brings the text screen back";
  EXPECT_EQ(kit::CurrentVideoScreen().mode, kit::kSvga256_640);
}

TEST_F(ShowFileTest, ConversionRules) {
  struct Case {
    const char* source;
    const char* target;
    int depth;            // of the file written; 0: none written
    const char* message;  // logged, or nullptr
    bool exact = false;   // the target shows the source's pixels exactly
  };
  const Case cases[] = {
      {"photo.tga", "photo.gif", 8, nullptr},
      {"photo.tga", "photo.bmp", 8, nullptr},
      {"photo.tga", "photo.pcx", 8, nullptr},
      {"photo.tga", "photo.jpg", 24, nullptr},
      {"photo.tga", "photo.tif", 24, nullptr},
      {"true.bmp", "true.tga", 24, nullptr},
      // What a target cannot hold is widened without loss: 1 bit to an 8-bit palette (GIF keeps
      // its two-entry table), 1 or 8 bits to 24 for TGA, a 1-bit picture to a grey JPEG.
      {"line.bmp", "line.gif", 1, nullptr, true},
      {"line.bmp", "line.pcx", 1, nullptr},  // (ImageMagick reads 1-bit PCX colours otherwise)
      {"line.bmp", "line.jpg", 8, nullptr},
      {"line.bmp", "line.tif", 1, nullptr, true},
      {"mono.pcx", "mono.bmp", 1, nullptr},
      {"line.bmp", "line.tga", 24, nullptr, true},
      {"pal.gif", "pal.tga", 24, nullptr, true},
      {"two.bmp", "two.pcx", 8, nullptr, true},  // two colours: a 1-bit PCX would be black and white
      {"pal.gif", "pal.bmp", 8, nullptr},
      {"pal.gif", "pal.pcx", 8, nullptr},
      {"pal.gif", "pal.tif", 8, nullptr},
      {"photo.tga", "photo.tga", -1, "Can't convert to the same file type."},
      {"pal.gif", "other.gif", -1, "Can't convert to the same file type."},
  };
  // Every case starts from the same sources: a failed case must not leave a target behind, and a
  // written target must not become the next case's source.
  auto writeSources = [] {
    ASSERT_EQ(WritePicture("photo.tga", 40, 30, 24,
                           [](int x, int y) {
                             return kit::Rgb{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8),
                                             static_cast<uint8_t>((x * y) & 0xFF)};
                           }),
              0);
    ASSERT_EQ(WritePicture("true.bmp", 40, 30, 24, [](int x, int) { return kit::Rgb{static_cast<uint8_t>(x), 5, 6}; }), 0);
    ASSERT_EQ(WritePicture("line.bmp", 40, 30, 1, [](int x, int y) { return (x + y) % 3 ? kit::Rgb{} : kit::Rgb{255, 255, 255}; }), 0);
    ASSERT_EQ(WritePicture("mono.pcx", 40, 30, 1, [](int x, int) { return x % 2 ? kit::Rgb{} : kit::Rgb{255, 255, 255}; }), 0);
    ASSERT_EQ(WritePicture("pal.gif", 40, 30, 8, [](int x, int) { return kit::Rgb{static_cast<uint8_t>(x * 5), 0, 99}; }), 0);
    Shell("convert -size 40x30 xc:'rgb(200,0,9)' -fill 'rgb(0,80,255)' -draw 'rectangle 3,3 20,9' -type palette BMP3:two.bmp");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry.path());
    writeSources();
    std::string out = Show(c.source, c.target);
    EXPECT_EQ(Log(), c.message ? std::string(c.message) + "\n" : "");
    // Every conversion is announced; the same-type refusal comes after the load.
    EXPECT_EQ(out.rfind("Loading " + std::string(c.source) + "(Info: ", 0), 0u) << out;
    bool sameType = c.depth < 0;
    EXPECT_EQ(out.find("Converting ") != std::string::npos, !sameType) << out;
    if (!sameType && c.message == nullptr) {
      EXPECT_NE(out.find(std::string("Converting ") + c.source + " to " + c.target + " ...\n"), std::string::npos);
    }
    if (c.depth > 0) {
      ASSERT_TRUE(Exists(c.target));
      EXPECT_EQ(HeaderDepth(c.target), c.depth);
      // Decoded again by an independent reader.
      EXPECT_EQ(Shell(std::string("identify -format '%w %h' ") + c.target + " 2>/dev/null"), "40 30");
      if (c.exact) {
        // ImageMagick keeps a TGA's rows as stored unless asked to turn them.
        std::string pixels = " -auto-orient -depth 8 rgb:- | md5sum)";
        EXPECT_EQ(Shell(std::string("[ \"$(convert ") + c.source + pixels + "\" = \"$(convert " + c.target + pixels +
                        "\" ] && echo same"),
                  "same\n");
      }
    } else if (c.depth == 0) {
      EXPECT_FALSE(Exists(c.target)) << "a failed conversion leaves no file";
    }
  }
}

// A file cut short is viewed as far as it goes, with a notice; a conversion refuses it so.
TEST_F(ShowFileTest, ACutShortFileIsViewedButNotConverted) {
  SetRunMode(2);
  ASSERT_EQ(WritePicture("whole.tga", 40, 30, 24, [](int x, int y) { return kit::Rgb{uint8_t(x * 6), uint8_t(y * 8), 7}; }), 0);
  std::string bytes = ReadFile("whole.tga");
  WriteFile("cut.tga", bytes.substr(0, bytes.size() / 2));
  console_->keys = {'x'};
  EXPECT_EQ(Show("cut.tga"), "Loading cut.tga(Info: 40x30, 24 bits/pixel)\n"
                             "cut.tga is cut short; shown as far as it goes.\n"
                             "Hit any key to view the image (ESC to return to DOS).\n");
  EXPECT_EQ(display_->frames, 1);
  // The rows the file holds (the bottom half, stored first) are shown; the rest is black.
  const kit::VideoScreen& screen = kit::CurrentVideoScreen();
  auto at = [&](int x, int y) { return &screen.pixels[(static_cast<size_t>(y) * screen.width + x) * 3]; };
  EXPECT_EQ(at(5, 29)[0], 30);
  EXPECT_EQ(at(5, 29)[1], 29 * 8);
  EXPECT_EQ(at(5, 0)[1], 0);
  EXPECT_EQ(Log(), "");

  SetRunMode(1);
  Show("cut.tga", "cut.bmp");
  EXPECT_EQ(Log(), "cut.tga is cut short.\n");
  EXPECT_FALSE(Exists("cut.bmp"));
}

// A file that is plainly another format than its name says is read as what it is, said once; a
// file of no format's signature under a name keeps that format's message.
TEST_F(ShowFileTest, MisnamedFilesAreReadAsWhatTheyAre) {
  SetRunMode(1);
  ASSERT_EQ(WritePicture("real.jpg", 16, 8, 24, Solid({200, 30, 40})), 0);
  ASSERT_EQ(WritePicture("real.gif", 16, 8, 8, Solid({10, 200, 40})), 0);
  std::filesystem::copy_file("real.jpg", "download.gif");
  std::filesystem::copy_file("real.gif", "scan.tif");
  std::filesystem::copy_file("real.gif", "sprite.tga");  // TGA has no signature: its reader refuses it first
  const struct {
    const char *source, *target, *notice;
  } cases[] = {{"download.gif", "download.bmp", "download.gif is a JPEG file; read as JPEG.\n"},
               {"scan.tif", "scan.bmp", "scan.tif is a GIF file; read as GIF.\n"},
               {"sprite.tga", "sprite.bmp", "sprite.tga is a GIF file; read as GIF.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string out = Show(c.source, c.target);
    EXPECT_EQ(out.rfind(c.notice, 0), 0u) << out;
    EXPECT_EQ(out.find(c.notice, 1), std::string::npos) << "said once";
    EXPECT_TRUE(Exists(c.target));
    EXPECT_EQ(Log(), "");
  }
  WriteFile("junk.gif", std::string(100, 'x'));
  Show("junk.gif", "junk.bmp");
  EXPECT_EQ(Log(), "junk.gif is an invalid GIF file.\n");

  std::string bytes = ReadFile("download.gif");
  kit::Thumbnail t;
  ASSERT_EQ(kit::MakeThumbnail(kit::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kGif, 8, 8,
                               nullptr, &t),
            0);
  EXPECT_EQ(t.info.bpp, 24);
}

// A GIF's transparent pixels are viewed and previewed over a neutral check pattern; a conversion
// keeps the colours as they are stored.
TEST_F(ShowFileTest, TransparentPixelsAreShownOverChecks) {
  SetRunMode(3);
  Shell("convert -size 40x30 xc:none -fill red -draw 'rectangle 10,10 29,19' logo.gif");
  ASSERT_TRUE(Exists("logo.gif"));
  Show("logo.gif");
  EXPECT_FALSE(Exists("velk.log")) << Log();
  const platform::Frame& f = display_->frame;
  ASSERT_EQ(f.depth, 24);
  ExpectPixel(f, 0, 0, {204, 204, 204});
  ExpectPixel(f, 8, 0, {153, 153, 153});
  ExpectPixel(f, 8, 8, {204, 204, 204});
  ExpectPixel(f, 15, 15, {255, 0, 0});

  std::string bytes = ReadFile("logo.gif");
  kit::Thumbnail t;
  ASSERT_EQ(kit::MakeThumbnail(kit::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kGif, 40, 30,
                               nullptr, &t),
            0);
  EXPECT_EQ(t.rgb[0], 204);
  EXPECT_EQ(t.rgb[(15 * 40 + 20) * 3], 255);
  EXPECT_EQ(t.rgb[(15 * 40 + 20) * 3 + 1], 0);
}

// A JPEG file does not store the quality it was written with, so the test compares the largest
// quantiser in the file with the one that quality should give.
TEST_F(ShowFileTest, JpegQualityIsTruncatedAndClamped) {
  ASSERT_EQ(WritePicture("photo.tga", 16, 16, 24, [](int x, int y) { return kit::Rgb{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 7}; }), 0);
  const struct {
    double given;
    // 75.9 beside 76 separates truncation from rounding; 0 and -7 come up to 1, and 200 and 1e9
    // come down to 100.
    int used;
  } cases[] = {{0, 1}, {-7, 1}, {75.9, 75}, {76, 76}, {200, 100}, {1e9, 100}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // Otherwise the file from the previous quality would satisfy the check when this call wrote
    // nothing.
    std::remove("photo.jpg");
    Show("photo.tga", "photo.jpg", c.given);
    ASSERT_TRUE(Exists("photo.jpg"));
    EXPECT_EQ(LargestQuantiser("photo.jpg"), ExpectedLargest(c.used));
  }
}

TEST_F(ShowFileTest, NoRoomForTheColourReducedCopy) {
  // The picture takes 100 * 100 * 3 = 30,000 bytes of the 30,100 allowed below, and its copy at
  // one byte a pixel needs 10,000 more.
  ASSERT_EQ(WritePicture("photo.tga", 100, 100, 24, Solid({1, 2, 3})), 0);
  // Room for the picture itself but not for its 256-colour copy, and no disk for images either.
  kit::LimitConventionalMemory(100 * 100 * 3 + 100);
  setenv("VELKTMP", (dir_.path() + "/missing").c_str(), 1);
  Show("photo.tga", "photo.gif");
  EXPECT_EQ(Log(), "Couldn't convert photo.tga.\n");
  EXPECT_FALSE(Exists("photo.gif"));
}

TEST_F(ShowFileTest, InformationFailuresNameTheFile) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"bad.bmp", "bad.bmp is an invalid BMP file."}, {"bad.gif", "bad.gif is an invalid GIF file."},
      {"bad.jpg", "bad.jpg is an invalid JPG file."}, {"bad.pcx", "bad.pcx is an invalid PCX file."},
      {"bad.tga", "bad.tga is an invalid TGA file."}, {"bad.tif", "bad.tif is an invalid TIFF file."},
      {"none.gif", "Can't open none.gif."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These bytes begin with none of the signatures of BMP, GIF, JPEG, PCX or TIFF. The file
    // none.gif is never written, so that opening it fails.
    if (std::string(c.name) != "none.gif") WriteFile(c.name, std::string(3, '\xff') + "\x01 not a picture at all");
    std::remove("velk.log");
    // The empty target asks for viewing and x.tif for conversion; both must fail before the
    // Loading line and log the same message.
    for (const char* target : {"", "x.tif"}) {
      std::string out = Show(c.name, target);
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(Log(), std::string(c.message) + "\n" + c.message + "\n") << "one record per call";
    EXPECT_FALSE(Exists("x.tif"));
  }
}

}  // namespace
}  // namespace velk
