// The kit's video modes and viewer over the virtual framebuffer, and the terminal display's choice
// of graphics protocol.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/image.h"
#include "kit/viewer.h"
#include "platform/display.h"

namespace velk {
namespace {

using kit::imgdes;

// Exercises the kit's mode setting and viewer directly, on a headless display that keeps the last
// frame as RGB and counts frames and returns to text. A test makes an image, fills its palette and
// rows, sets a mode, calls viewimageinit and viewimage, then reads pixels from display_->frame.
// The video mode and VELK_VIDEO outlive a test, so each one starts and ends in text mode with the
// variable unset. The GraphicsProtocol tests need no fixture, because they pass the environment or
// the frame as arguments.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELK_VIDEO");
    display_ = &platform::InstallHeadlessDisplay();
    kit::setvideomode(kit::kTextMode);
  }
  void TearDown() override {
    unsetenv("VELK_VIDEO");
    kit::setvideomode(kit::kTextMode);
    // Frees the pixel memory while the descriptors still exist; owned_ deletes those later, when
    // the fixture is destroyed.
    for (imgdes* image : images_) kit::freeimage(image);
  }
  // The pointer stays valid for the whole test, since a growing owned_ moves its unique_ptrs and
  // not the descriptors. The check is EXPECT because ASSERT needs a function that returns nothing.
  imgdes* Make(int width, int length, int bpp) {
    auto* image = new imgdes;
    EXPECT_EQ(kit::cmallocimage(image, width, length, bpp), 0);
    images_.push_back(image);
    owned_.emplace_back(image);
    return image;
  }
  static void ExpectPixel(const platform::Frame& f, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = f.Pixel(x, y);
    EXPECT_EQ(p[0], r) << "at " << x << "," << y;
    EXPECT_EQ(p[1], g) << "at " << x << "," << y;
    EXPECT_EQ(p[2], b) << "at " << x << "," << y;
  }
  platform::HeadlessDisplay* display_ = nullptr;
  std::vector<imgdes*> images_;
  std::vector<std::unique_ptr<imgdes>> owned_;
};

TEST_F(ViewerTest, ModesOfferedAndTheirInformation) {
  // Receives the 256-byte VESA mode information block, whose words are little-endian: the width
  // 1024 is stored as 0x00, 0x04 at 0x12, and the row size 1920 as 0x80, 0x07 at 0x10.
  uint8_t info[256];
  ASSERT_EQ(kit::vesamodeinfo(kit::kSvga256_1024, info), 0);
  EXPECT_EQ(info[0x12] | info[0x13] << 8, 1024);
  EXPECT_EQ(info[0x14] | info[0x15] << 8, 768);
  EXPECT_EQ(info[0x19], 8);
  ASSERT_EQ(kit::vesamodeinfo(kit::kTrue640, info), 0);
  EXPECT_EQ(info[0x19], 24);
  EXPECT_EQ(info[0x10] | info[0x11] << 8, 640 * 3);
  // The VGA mode has no VESA number: it is set by the kit's own means.
  EXPECT_NE(kit::vesamodeinfo(kit::kVga16, info), 0);
  EXPECT_EQ(kit::checkvideomode(kit::kVga16), 0);
  EXPECT_NE(kit::checkvideomode(0x999), 0);

  // The variable takes effect at the next call, without installing the display again.
  setenv("VELK_VIDEO", "0x12, 0x211", 1);
  EXPECT_EQ(kit::checkvideomode(kit::kVga16), 0);
  EXPECT_EQ(kit::vesamodeinfo(kit::kSvga256_640, info), 0);
  EXPECT_NE(kit::vesamodeinfo(kit::kSvga256_1024, info), 0);
  EXPECT_NE(kit::checkvideomode(kit::kSvga256_1024), 0);
  EXPECT_NE(kit::setvideomode(kit::kTrue640), 0);
  setenv("VELK_VIDEO", "none", 1);
  EXPECT_NE(kit::checkvideomode(kit::kVga16), 0);
  // Text mode is accepted even when no graphics mode is offered, so the way back stays open.
  EXPECT_EQ(kit::checkvideomode(kit::kTextMode), 0);
}

TEST_F(ViewerTest, PictureAtTopLeftWithItsPalette) {
  imgdes* image = Make(3, 2, 8);
  // No pixel of the picture uses entry 0, so wherever its colour appears the screen is showing
  // background.
  image->palette[0] = {10, 20, 30};
  image->palette[1] = {255, 0, 0};
  image->palette[2] = {0, 255, 0};
  image->palette[3] = {0, 0, 255};
  uint8_t pixels[2][3] = {{1, 2, 3}, {3, 2, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image->Row(y)[x] = pixels[y][x];

  ASSERT_EQ(kit::setvesamode(kit::kSvga256_640), 0);
  ASSERT_EQ(kit::viewimageinit(kit::kSvga256_640, image), 0);
  ASSERT_EQ(kit::viewimage(0, 0, image), 0);
  ASSERT_EQ(display_->frames, 1);
  const platform::Frame& f = display_->frame;
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.depth, 8);
  // Row 0 holds the indices 1, 2, 3 and row 1 the reverse, so exchanged rows or mirrored columns
  // would swap red and blue in these checks.
  ExpectPixel(f, 0, 0, 255, 0, 0);
  ExpectPixel(f, 2, 0, 0, 0, 255);
  ExpectPixel(f, 0, 1, 0, 0, 255);
  ExpectPixel(f, 2, 1, 255, 0, 0);
  // Beyond the picture the screen keeps colour 0 of the palette, as video memory cleared to 0.
  ExpectPixel(f, 3, 0, 10, 20, 30);
  ExpectPixel(f, 0, 2, 10, 20, 30);
  ExpectPixel(f, 639, 479, 10, 20, 30);

  kit::setvideomode(kit::kTextMode);
  EXPECT_EQ(display_->textReturns, 1);
  EXPECT_FALSE(display_->showingGraphics);
  EXPECT_EQ(kit::CurrentVideoScreen().mode, kit::kTextMode);
  // Text mode again does not disturb the text screen a second time.
  kit::setvideomode(kit::kTextMode);
  EXPECT_EQ(display_->textReturns, 1);
}

TEST_F(ViewerTest, WidePictureIsCutAtTheRightEdge) {
  imgdes* image = Make(1280, 700, 8);
  // Red equals the index, so a frame pixel tells directly which index was drawn.
  for (int i = 0; i < 256; ++i) image->palette[i] = {static_cast<uint8_t>(i), 0, 0};
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1280; ++x) image->Row(y)[x] = static_cast<uint8_t>((x + y) & 0xFF);
  ASSERT_EQ(kit::setvesamode(kit::kSvga256_1024), 0);
  kit::viewimageinit(kit::kSvga256_1024, image);
  kit::viewimage(0, 0, image);
  const platform::Frame& f = display_->frame;
  ASSERT_EQ(f.width, 1024);
  ASSERT_EQ(f.height, 768);
  ExpectPixel(f, 1023, 0, 1023 & 0xFF, 0, 0);
  // 1023 + 699 = 1722, and taking off 6 * 256 leaves the index 186.
  ExpectPixel(f, 1023, 699, (1023 + 699) & 0xFF, 0, 0);
  // Row 700 is the first below the picture and shows entry 0, which is black in this palette.
  ExpectPixel(f, 5, 700, 0, 0, 0);
}

TEST_F(ViewerTest, TwoColourPictureInSixteenColours) {
  // A 1-bit row packs eight pixels to a byte with the leftmost in the highest bit, so 10 pixels
  // take two bytes and pixel 9 is bit 6 of the second.
  imgdes* image = Make(10, 1, 1);
  image->palette[0] = {0, 0, 128};
  image->palette[1] = {255, 255, 0};
  image->Row(0)[0] = 0b10100000;  // pixels 0 and 2 set
  image->Row(0)[1] = 0b01000000;  // pixel 9 set
  ASSERT_EQ(kit::setvideomode(kit::kVga16), 0);
  kit::viewimageinit(kit::kVga16, image);
  kit::viewimage(0, 0, image);
  const platform::Frame& f = display_->frame;
  EXPECT_EQ(f.depth, 4);
  ExpectPixel(f, 0, 0, 255, 255, 0);
  ExpectPixel(f, 1, 0, 0, 0, 128);
  ExpectPixel(f, 2, 0, 255, 255, 0);
  ExpectPixel(f, 8, 0, 0, 0, 128);
  ExpectPixel(f, 9, 0, 255, 255, 0);
  // Pixel 10 lies beyond the width, although the second byte has a bit for it, and shows the
  // background in entry 0.
  ExpectPixel(f, 10, 0, 0, 0, 128);
}

TEST_F(ViewerTest, TrueColourAndOffsets) {
  imgdes* image = Make(2, 2, 24);
  // The bytes run red, green, blue within a pixel, so pixel (1, 1) is bytes 3 to 5 of row 1: 10,
  // 11, 12.
  uint8_t rgb[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 6; ++i) image->Row(y)[i] = rgb[y][i];
  ASSERT_EQ(kit::setvesamode(kit::kTrue640), 0);
  kit::viewimageinit(kit::kTrue640, image);
  kit::viewimage(0, 0, image);
  ExpectPixel(display_->frame, 1, 1, 10, 11, 12);
  ExpectPixel(display_->frame, 2, 0, 0, 0, 0);
  // The image pixel (1, 1) at the screen's corner.
  kit::viewimage(1, 1, image);
  ExpectPixel(display_->frame, 0, 0, 10, 11, 12);
  // An 8-bit palette picture in the direct-colour mode takes its palette's colours.
  imgdes* paletted = Make(1, 1, 8);
  paletted->palette[7] = {9, 99, 199};
  paletted->Row(0)[0] = 7;
  // There is no new viewimageinit call: the colours come from the palette of the image passed
  // here.
  kit::viewimage(0, 0, paletted);
  ExpectPixel(display_->frame, 0, 0, 9, 99, 199);
}

TEST_F(ViewerTest, ViewerRefusesWithoutMode) {
  imgdes* image = Make(2, 2, 8);
  // SetUp left the display in text mode, so the viewer has to report an error and send no frame.
  EXPECT_NE(kit::viewimage(0, 0, image), 0);
  EXPECT_EQ(display_->frames, 0);
  // This descriptor never went through cmallocimage, so it must be refused even with a graphics
  // mode set.
  imgdes empty;
  kit::setvideomode(kit::kSvga256_640);
  EXPECT_NE(kit::viewimage(0, 0, &empty), 0);
}

// The first string wins over everything else when it names a protocol; an unknown name there gives
// the same result as an empty one. An empty result means that the environment alone does not
// settle the choice.
TEST(GraphicsProtocol, ChosenFromTheEnvironment) {
  using platform::GraphicsProtocol;
  using platform::ProtocolFromEnvironment;
  struct Case {
    platform::TerminalEnvironment env;
    std::optional<GraphicsProtocol> expected;
  };
  const Case cases[] = {
      {{"sixel", "xterm-kitty", "", true, false}, GraphicsProtocol::kSixel},
      {{"blocks", "xterm-kitty", "", true, false}, GraphicsProtocol::kBlocks},
      {{"iterm", "", "", false, true}, GraphicsProtocol::kIterm},
      {{"kitty", "xterm", "", false, false}, GraphicsProtocol::kKitty},
      {{"", "xterm-kitty", "", false, false}, GraphicsProtocol::kKitty},
      {{"", "xterm-256color", "", true, false}, GraphicsProtocol::kKitty},
      {{"", "xterm-256color", "", true, true}, std::nullopt},  // kitty's variable seen through tmux
      {{"", "xterm-256color", "iTerm.app", false, false}, GraphicsProtocol::kIterm},
      {{"", "foot", "", false, false}, GraphicsProtocol::kSixel},
      {{"", "linux", "", false, false}, GraphicsProtocol::kBlocks},
      {{"", "xterm-256color", "", false, false}, std::nullopt},
      {{"bogus", "xterm-256color", "", false, false}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProtocolFromEnvironment(c.env), c.expected) << c.env.term;

  // A terminal answers a device attributes request with numbers separated by semicolons, and 4
  // among them reports sixel graphics. The number must match whole, so 44 does not count, while
  // text before the escape is skipped.
  EXPECT_TRUE(platform::Da1ReportsSixel("\033[?62;4;6;22c"));
  EXPECT_TRUE(platform::Da1ReportsSixel("x\033[?4c"));
  EXPECT_FALSE(platform::Da1ReportsSixel("\033[?62;44;22c"));
  EXPECT_FALSE(platform::Da1ReportsSixel("\033[?1;2c"));
  EXPECT_FALSE(platform::Da1ReportsSixel(""));
}

// The block output is checked for position and colour, the other three only for the escape
// sequence that opens their protocol.
TEST(GraphicsProtocol, RendersEachProtocol) {
  platform::Frame frame;
  frame.width = 64;
  frame.height = 48;
  frame.rgb.assign(64 * 48 * 3, 0);
  // Rows are stored from the top at three bytes a pixel, so the first 64 * 24 * 3 = 4608 bytes are
  // the upper 24 rows, and the step of 3 sets red alone.
  for (int i = 0; i < 64 * 24 * 3; i += 3) frame.rgb[i] = 255;  // top half red
  using platform::GraphicsProtocol;
  std::string blocks = platform::RenderFrame(frame, GraphicsProtocol::kBlocks, 80, 24, 8, 16);
  EXPECT_NE(blocks.find("\033[1;"), std::string::npos);   // row 1 positioned
  EXPECT_NE(blocks.find("\033[24;"), std::string::npos);  // through row 24
  EXPECT_NE(blocks.find("255;0;0"), std::string::npos);   // true colour red
  EXPECT_EQ(blocks.find('\n'), std::string::npos);        // rows are positioned, never scrolled
  EXPECT_NE(platform::RenderFrame(frame, GraphicsProtocol::kSixel, 80, 24, 8, 16).find("\033P"),
            std::string::npos);
  EXPECT_NE(platform::RenderFrame(frame, GraphicsProtocol::kKitty, 80, 24, 8, 16).find("\033_G"),
            std::string::npos);
  EXPECT_NE(platform::RenderFrame(frame, GraphicsProtocol::kIterm, 80, 24, 8, 16).find("\033]1337;File="),
            std::string::npos);
}

}  // namespace
}  // namespace velk
