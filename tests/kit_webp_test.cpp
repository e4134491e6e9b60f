// The WebP reader and writer: lossy, lossless, transparent and animated files made by libwebp's own
// tools, against ImageMagick's decode; damaged and cut-short files; what the writer makes.
#include "kit/webp_codec.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using testing::HaveImageMagick;
using testing::MagickRgba;
using testing::ReadFileBytes;
using testing::Rgba;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;
using testing::ToRgba;

int Load(const std::vector<uint8_t>& file, imgdes* image) {
  return testing::LoadFromBytes(WebpInfoFromBytes, LoadWebpFromBytes, file, image);
}

// The flag starts false, so a run that never reports success counts as failure. The redirection
// goes after the whole command, which keeps the tools' chatter out of the test log.
bool Succeeds(const std::string& command) {
  bool ok = false;
  RunCommand(command + " >/dev/null 2>&1", &ok);
  return ok;
}

TEST(KitWebp, LossyLosslessTransparentAndAnimatedFiles) {
  if (!HaveImageMagick() || !Succeeds("cwebp -version")) GTEST_SKIP() << "ImageMagick or cwebp is not installed";
  TempDir dir;
  const std::string opaque = dir.File("opaque.png"), clear = dir.File("clear.png");
  ASSERT_TRUE(Succeeds("convert -size 37x23 gradient:red-blue " + ShellQuote(opaque)));
  // The inner single quotes keep the shell from reading the parentheses of rgba() as its own
  // syntax.
  ASSERT_TRUE(Succeeds("convert -size 37x23 gradient:'rgba(255,0,0,0.1)'-'rgba(0,90,255,0.9)' " + ShellQuote(clear)));
  const std::string frames = dir.File("frames.gif");
  ASSERT_TRUE(Succeeds("convert -size 37x23 xc:red xc:blue -delay 10 " + ShellQuote(frames)));
  // Each command stops at "-o", because the loop appends the quoted output path. The name serves
  // as both file name and trace label, and lossless.webp is read again after the loop.
  struct Case {
    std::string name, command;
    int tolerance;
  } cases[] = {
      {"lossy.webp", "cwebp -q 80 " + ShellQuote(opaque) + " -o", 0},
      {"lossless.webp", "cwebp -lossless " + ShellQuote(opaque) + " -o", 0},
      {"alpha.webp", "cwebp -lossless -exact " + ShellQuote(clear) + " -o", 1},  // laid over black
      {"lossyalpha.webp", "cwebp -q 90 " + ShellQuote(clear) + " -o", 1},
      {"animated.webp", "gif2webp " + ShellQuote(frames) + " -o", 0},  // the first frame, red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.name);
    ASSERT_TRUE(Succeeds(c.command + " " + ShellQuote(file)));
    imgdes image;
    ASSERT_EQ(Load(ReadFileBytes(file), &image), kOk);
    EXPECT_EQ(image.width, 37);
    EXPECT_EQ(image.length, 23);
    Rgba reference;
    // The reference is flattened onto black because the loaded image is expected to be blended
    // that way too.
    ASSERT_TRUE(MagickRgba(file, &reference, "-background black -alpha remove -alpha off"));
    EXPECT_EQ(testing::CountDifferences(ToRgba(image), reference, c.tolerance), 0);
    // The second frame is pure blue, so its red channel would be 0 here; 255 shows that the first
    // one was taken.
    if (c.name == "animated.webp") EXPECT_EQ(ToRgba(image).At(5, 5)[0], 255);
    freeimage(&image);
  }
  // Damaged and cut short: refused, never a crash or a part of a picture.
  std::vector<uint8_t> good = ReadFileBytes(dir.File("lossless.webp"));
  // Zero is an empty file, 11 stops one byte short of the 12-byte RIFF header, 30 lies beyond the
  // first chunk's header, and the last case lacks a single byte.
  for (size_t cut : {size_t{0}, size_t{11}, size_t{30}, good.size() / 2, good.size() - 1}) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    imgdes image;
    EXPECT_NE(Load(part, &image), kOk) << cut;
  }
  std::vector<uint8_t> damaged = good;
  // XOR with a nonzero value changes every byte it touches. Starting at 40 leaves the RIFF and
  // chunk headers whole, so the damage gets past the signature checks and into the data.
  for (size_t i = 40; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
  imgdes image;
  if (Load(damaged, &image) == kOk) freeimage(&image);  // may decode to noise; must not crash
}

TEST(KitWebp, WritesLossyAtTheQualityAndLosslessAt100) {
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 40, 30, bpp), kOk);
    // A smooth picture, as a photograph is.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        uint8_t* row = image.Row(y);
        if (bpp == 24) {
          row[3 * x] = static_cast<uint8_t>(x * 6), row[3 * x + 1] = static_cast<uint8_t>(y * 8), row[3 * x + 2] = 128;
        } else if (bpp == 8) {
          // The largest index is (39 + 29) / 4 = 17, which is why 18 colours are declared below.
          row[x] = static_cast<uint8_t>((x + y) / 4);
        } else if (x >= 20) {
          // The leftmost pixel is the highest bit: x = 20 sets 0x08 in byte 2. Bits are set but
          // not cleared, so the rows must start as zeros.
          row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
    // Entries in use stay in range: index 17 gives 204, 98 and 60. Higher ones wrap in the cast,
    // which does no harm because no pixel refers to them.
    for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i * 12), uint8_t(200 - i * 6), uint8_t(60)};
    image.colors = bpp == 1 ? 2 : bpp == 8 ? 18 : 0;
    std::vector<uint8_t> lossless, lossy;
    ASSERT_EQ(EncodeWebp(image, &lossless, 100), kOk);
    ASSERT_EQ(EncodeWebp(image, &lossy, 50), kOk);
    // Bytes 12 to 15 name the first chunk after the RIFF header; the lossy name ends in a space.
    EXPECT_EQ(std::string(lossless.begin() + 12, lossless.begin() + 16), "VP8L");
    EXPECT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
    imgdes back;
    ASSERT_EQ(Load(lossless, &back), kOk);
    EXPECT_EQ(testing::CountDifferences(ToRgba(back), ToRgba(image)), 0);
    // The same struct takes the second load, so its pixels must be released first.
    freeimage(&back);
    ASSERT_EQ(Load(lossy, &back), kOk);
    EXPECT_EQ(testing::CountDifferences(ToRgba(back), ToRgba(image), 48), 0);
    freeimage(&back);
    freeimage(&image);
  }
}

}  // namespace
}  // namespace velk::kit
