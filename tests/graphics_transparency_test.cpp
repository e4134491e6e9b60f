// Pictures with transparency through the program: viewed and previewed over the check pattern,
// converted with their alpha to the formats that hold it (compared with ImageMagick's reading of
// source and target), and with today's colours to those that do not.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "graphics/show.h"
#include "graphics_show_support.h"
#include "kit/codec_table.h"
#include "kit/thumbnail.h"
#include "kit_test_util.h"
#include "ui/reporter.h"

namespace velk {
namespace {

using namespace testing_support;

class TransparencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallHeadless();
    display_ = &platform::InstallHeadlessDisplay();
    kit::ResetVideoCard();
    unsetenv("VELK_VIDEO");
    SetRunMode(3);
    liveImages_ = kit::LiveImages();
    // 40 x 30, clear but for an opaque red box and a band of half-transparent blue at the bottom.
    Shell("convert -size 40x30 xc:none -fill red -draw 'rectangle 10,10 29,19' -fill '#0000FF80' "
          "-draw 'rectangle 0,22 39,29' -depth 8 PNG32:source.png");
  }
  void TearDown() override {
    EXPECT_EQ(kit::LiveImages(), liveImages_);
    kit::setvideomode(kit::kTextMode);
    SetRunMode(0);
  }
  void Show(const std::string& name, const std::string& target = "") {
    ::testing::internal::CaptureStdout();
    ShowFile(name.c_str(), target.c_str(), 100);
    ::testing::internal::GetCapturedStdout();
  }
  std::string Log() { return ReadFile("velk.log"); }

  ScratchDir dir_;
  platform::HeadlessDisplay* display_ = nullptr;
  int liveImages_ = 0;
};

// The sources: each of the kit's formats with an alpha channel, made by ImageMagick from the same
// picture.
struct Source {
  const char* name;
  const char* make;  // ImageMagick's options between source.png and the name
  int16_t type;
};
constexpr Source kSources[] = {
    {"v5.bmp", "", kBmp},
    {"rgba.tga", "-flip", kTga},  // ImageMagick writes the rows top first, with a bottom-left origin
    {"unassociated.tif", "-define tiff:alpha=unassociated", kTif},
    {"associated.tif", "-define tiff:alpha=associated", kTif},
    {"rgba.png", "", kPng},
    {"rgba.webp", "-define webp:lossless=true", kWebp},
    {"clear.gif", "", kGif},
};

void Make(const Source& s) { Shell(std::string("convert source.png ") + s.make + " " + s.name); }

bool Near(int a, int b) { return a - b <= 1 && b - a <= 1; }

TEST_F(TransparencyTest, ViewedAndPreviewedOverChecks) {
  // The check at (2, 24) is dark in both: squares of 8 on the screen, of 2 in the preview.
  const kit::Rgb halfBlueOverDark{76, 76, 204};
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.name);
    Make(s);
    Show(s.name);
    EXPECT_FALSE(Exists("velk.log")) << Log();
    const platform::Frame& f = display_->frame;
    ASSERT_EQ(f.depth, 24);
    auto at = [&](int x, int y) {
      const uint8_t* p = f.Pixel(x, y);
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{204, 204, 204}));
    EXPECT_EQ(at(8, 0), (std::array<int, 3>{153, 153, 153}));
    EXPECT_EQ(at(15, 15), (std::array<int, 3>{255, 0, 0}));
    const bool gif = s.type == kGif;  // ImageMagick's GIF keeps half alpha opaque
    const std::array<int, 3> band = at(2, 24);
    EXPECT_TRUE(gif ? band == (std::array<int, 3>{0, 0, 255})
                    : Near(band[0], halfBlueOverDark.r) && Near(band[1], halfBlueOverDark.g) &&
                          Near(band[2], halfBlueOverDark.b))
        << band[0] << "," << band[1] << "," << band[2];

    const std::string bytes = ReadFile(s.name);
    kit::Thumbnail t;
    ASSERT_EQ(kit::MakeThumbnail(kit::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), s.type, 40,
                                 30, nullptr, &t),
              0);
    ASSERT_EQ(t.width, 40);
    auto thumb = [&](int x, int y) {
      const uint8_t* p = &t.rgb[(static_cast<size_t>(y) * 40 + x) * 3];
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(thumb(0, 0), (std::array<int, 3>{204, 204, 204}));
    EXPECT_EQ(thumb(2, 0), (std::array<int, 3>{153, 153, 153}));
    EXPECT_EQ(thumb(20, 15), (std::array<int, 3>{255, 0, 0}));
    const std::array<int, 3> small = thumb(2, 24);
    EXPECT_TRUE(gif ? small == (std::array<int, 3>{0, 0, 255})
                    : Near(small[0], halfBlueOverDark.r) && Near(small[2], halfBlueOverDark.b))
        << small[0] << "," << small[1] << "," << small[2];
  }
}

TEST_F(TransparencyTest, ConversionsKeepTheAlphaWhereTheTargetHoldsIt) {
  const struct {
    const char* extension;
    int16_t type;
  } targets[] = {{"gif", kGif}, {"tga", kTga}, {"tif", kTif}, {"png", kPng}, {"webp", kWebp}};
  for (const Source& s : kSources) {
    Make(s);
    kit::testing::Rgba want;
    ASSERT_TRUE(kit::testing::MagickRgba(s.name, &want, "-auto-orient"));
    for (const auto& target : targets) {
      if (target.type == s.type) continue;
      const std::string out = std::string("out.") + target.extension;
      SCOPED_TRACE(std::string(s.name) + " to " + out);
      std::remove(out.c_str());
      Show(s.name, out);
      ASSERT_TRUE(Exists(out)) << Log();
      kit::testing::Rgba got;
      ASSERT_TRUE(kit::testing::MagickRgba(out, &got, "-auto-orient"));
      ASSERT_EQ(got.width, want.width);
      ASSERT_EQ(got.height, want.height);
      long alphaOff = 0, colourOff = 0;
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
          const uint8_t *w = want.At(x, y), *g = got.At(x, y);
          // A GIF holds one clear index: pixels below half alpha.
          const int alpha = target.type == kGif ? (w[3] >= 128 ? 255 : 0) : w[3];
          if (!Near(g[3], alpha)) ++alphaOff;
          if (w[3] == 255 && (g[0] != w[0] || g[1] != w[1] || g[2] != w[2])) ++colourOff;
        }
      EXPECT_EQ(alphaOff, 0);
      EXPECT_EQ(colourOff, 0);
      // A GIF's transparent index stays one in a PNG: a palette with its tRNS.
      if (s.type == kGif && target.type == kPng) EXPECT_EQ(ReadFile(out)[25], 3);
      if (target.type == kTga) {
        const std::string head = ReadFile(out);
        EXPECT_EQ(static_cast<uint8_t>(head[16]), 32);          // bits per pixel
        EXPECT_EQ(static_cast<uint8_t>(head[17]) & 0x0F, 8);   // alpha bits in the descriptor
      }
    }
  }
}

TEST_F(TransparencyTest, FormatsWithoutAlphaKeepTheColoursAsBefore) {
  // PNG's transparency was always laid over black; a BMP's colour under the alpha was kept.
  Shell("convert source.png rgba.png");
  Shell("convert source.png v5.bmp");
  const struct {
    const char* source;
    const char* target;
    std::array<int, 3> clear, half;
  } cases[] = {
      {"rgba.png", "out.bmp", {0, 0, 0}, {0, 0, 128}},
      {"rgba.png", "out.pcx", {0, 0, 0}, {0, 0, 128}},
      {"v5.bmp", "out.pcx", {0, 0, 0}, {0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.target);
    std::remove(c.target);
    Show(c.source, c.target);
    kit::testing::Rgba got;
    ASSERT_TRUE(kit::testing::MagickRgba(c.target, &got));
    const uint8_t *clear = got.At(0, 0), *half = got.At(2, 24);
    EXPECT_EQ((std::array<int, 3>{clear[0], clear[1], clear[2]}), c.clear);
    EXPECT_EQ((std::array<int, 3>{half[0], half[1], half[2]}), c.half);
    EXPECT_EQ(got.At(15, 15)[0], 255);
  }
}

}  // namespace
}  // namespace velk
