#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "kit/codecs.h"
#include "kit_convert_check.h"
#include "kit_gif_jpeg_tiff_support.h"

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

double Psnr(const imgdes& source, const imgdes& reduced) {
  return Compare(Render(reduced), Render(source)).psnr;
}

TEST(ConvertRgbToPal, RefusesWrongDepthsAndSizes) {
  Image colour(10, 10, 24), palette(10, 10, 8), small(10, 9, 8), bits(10, 10, 1);
  EXPECT_EQ(convertrgbtopal(256, &palette.d, &small.d), kBadDepth);
  EXPECT_EQ(convertrgbtopal(256, &bits.d, &palette.d), kBadDepth);
  EXPECT_EQ(convertrgbtopal(256, &colour.d, &bits.d), kBadDepth);
  EXPECT_EQ(convertrgbtopal(256, &colour.d, &small.d), kBadSize);
}

TEST(ConvertRgbToPal, FewColoursAreKeptExactly) {
  Image colour(64, 50, 24), target(64, 50, 8);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 64; ++x) {
      int k = (x / 4 + y / 5 * 16) % 160;  // 160 distinct colours
      uint8_t* p = colour.d.Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(k * 37), p[1] = static_cast<uint8_t>(k * 11),
      p[2] = static_cast<uint8_t>(255 - k);
    }
  ASSERT_EQ(convertrgbtopal(256, &colour.d, &target.d), kOk);
  EXPECT_EQ(target.d.colors, 160);
  EXPECT_EQ(Psnr(colour.d, target.d), 99);
  ASSERT_EQ(convertrgbtopal(1, &colour.d, &target.d), kOk);  // one colour: the mean
  EXPECT_EQ(target.d.colors, 1);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(target.d.Row(y)[x], 0);
}

// A photograph-like picture: smooth gradients with noise, far more than 256 colours.
void FillNoisyGradients(imgdes* image, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 6);
  for (int y = 0; y < image->length; ++y)
    for (int x = 0; x < image->width; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      double r = 128 + 100 * std::sin(x * 0.02) + noise(random);
      double g = 90 + 80 * std::cos(y * 0.03 + x * 0.01) + noise(random);
      double b = 255.0 * (x + y) / (image->width + image->length) + noise(random);
      p[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
    }
}

TEST(ConvertRgbToPal, EveryPixelGetsItsNearestPaletteColour) {
  // The large pictures have their histograms made from a sample of their pixels; every pixel is
  // still mapped (there every 13th is checked, to keep the test quick). Uniform noise over the
  // whole cube leaves more cells of several possible colours than the tables have blocks for.
  struct Case {
    int width, length, colours, stride;
    bool noise;
  } cases[] = {{160, 120, 256, 1, false}, {160, 120, 17, 1, false}, {160, 120, 2, 1, false},
               {1601, 1200, 256, 13, false}, {2048, 1024, 256, 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length) + ", " +
                 std::to_string(c.colours) + " colours" + (c.noise ? ", noise" : ""));
    Image colour(c.width, c.length, 24), target(c.width, c.length, 8);
    if (c.noise) {
      std::mt19937 random(11);
      for (int y = 0; y < c.length; ++y)
        for (int x = 0; x < 3 * c.width; ++x) colour.d.Row(y)[x] = static_cast<uint8_t>(random() >> 24);
    } else {
      FillNoisyGradients(&colour.d, 7);
    }
    ASSERT_EQ(convertrgbtopal(c.colours, &colour.d, &target.d), kOk);
    EXPECT_LE(target.d.colors, c.colours);
    EXPECT_GT(target.d.colors, c.colours / 2);
    for (long n = 0; n < long{c.width} * c.length; n += c.stride) {
      const int x = static_cast<int>(n % c.width), y = static_cast<int>(n / c.width);
      const uint8_t* p = colour.d.Row(y) + 3 * x;
      int chosen = target.d.Row(y)[x];
      ASSERT_LT(chosen, target.d.colors);
      auto distance = [&](int i) {
        const Rgb& q = target.d.palette[i];
        int dr = p[0] - q.r, dg = p[1] - q.g, db = p[2] - q.b;
        return dr * dr + dg * dg + db * db;
      };
      int best = distance(chosen);
      for (int i = 0; i < target.d.colors; ++i) {
        ASSERT_GE(distance(i), best) << "pixel " << x << "," << y;
      }
    }
    // The noise (6 a channel) keeps a good palette near 29 dB here; a bad one falls far lower.
    if (c.colours == 256 && !c.noise) {
      EXPECT_GT(Psnr(colour.d, target.d), 27);
    }
  }
}

TEST(ConvertRgbToPal, AtLeastAsGoodAsImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const char* file : {"libjpeg-turbo/testorig.ppm", "image-rs/images/tiff/testsuite/mandrill.tiff"}) {
    SCOPED_TRACE(file);
    Rgba picture = DecodeWithConvert(Data(file));
    ASSERT_FALSE(picture.pixels.empty());
    Image colour(picture.width, picture.height, 24), target(picture.width, picture.height, 8);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        std::memcpy(colour.d.Row(y) + 3 * x, &picture.pixels[(size_t(y) * picture.width + x) * 4],
                    3);
    ASSERT_EQ(convertrgbtopal(256, &colour.d, &target.d), kOk);
    double ours = Psnr(colour.d, target.d);

    std::string reduced = TempDir() + "/im-reduced.png";
    ASSERT_EQ(system(("convert " + ShellQuote(Data(file)) + " +dither -colors 256 " +
                      ShellQuote(reduced))
                         .c_str()),
              0);
    Difference theirs = Compare(Render(colour.d), DecodeWithConvert(reduced));
    ASSERT_TRUE(theirs.comparable);
    EXPECT_GE(ours, theirs.psnr) << "ImageMagick " << theirs.psnr << " dB, ours " << ours;
  }
}

// An icon-sized picture of a few more colours than the palette holds: 145 pairs of colours, the two
// of a pair one to three levels apart (so in the same cell of a coarse histogram), the pairs far
// apart. Only the closest pairs need to share a palette entry, so the result is near exact.
void FillColourPairs(imgdes* image) {
  std::vector<Rgb> colours;
  for (int i = 0; i < 145; ++i) {
    Rgb base{uint8_t((i * 37) % 64 * 4), uint8_t((i * 11) % 64 * 4), uint8_t((i * 5 + i / 64 * 17) % 64 * 4)};
    Rgb other = base;
    (i % 2 ? other.g : other.b) += uint8_t(1 + i % 3);
    colours.push_back(base);
    colours.push_back(other);
  }
  for (int y = 0; y < image->length; ++y)
    for (int x = 0; x < image->width; ++x) {
      const Rgb& c = colours[(x / 3 + (y / 2) * 16) % colours.size()];
      uint8_t* p = image->Row(y) + 3 * x;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

TEST(ConvertRgbToPal, AFewHundredColoursComeOutNearExact) {
  Image colour(48, 48, 24), target(48, 48, 8);
  FillColourPairs(&colour.d);
  ASSERT_EQ(convertrgbtopal(256, &colour.d, &target.d), kOk);
  EXPECT_EQ(target.d.colors, 256);
  EXPECT_GE(Psnr(colour.d, target.d), 60.0);
  // The same through the program: a 24-bit BMP converted to GIF, both decoded by ImageMagick.
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::string file = TempDir() + "/pairs.bmp";
  ASSERT_EQ(savebmp(file.c_str(), &colour.d, 0), kOk);
  convertcheck::Conversion c = convertcheck::ConvertWithVelk(file, "pairs.bmp", "gif");
  EXPECT_TRUE(c.written) << c.out << c.log;
  EXPECT_GE(c.psnr, 60.0);
}

}  // namespace
}  // namespace velk::kit
