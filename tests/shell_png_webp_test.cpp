// PNG and WebP through the real program: `velk -c` to and from them with their type words, the
// pictures coming back exact where the chain is lossless, WebP lossy below quality 100.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/codec_table.h"
#include "kit_test_util.h"
#include "process_util.h"

namespace {

using velk::kit::imgdes;

// The picture of a file as the kit loads it, as RGBA.
velk::kit::testing::Rgba Picture(const std::filesystem::path& file) {
  const velk::kit::Codec* codec = velk::kit::FindCodec(velk::kit::FileTypeOf(file.string()));
  velk::kit::testing::Rgba none;
  if (!codec) return none;
  velk::kit::FileInfo info;
  imgdes image;
  if (codec->info(file.c_str(), &info) != 0 || velk::kit::cmallocimage(&image, info.width, info.length, info.bpp) != 0)
    return none;
  if (codec->load(file.c_str(), &image) != 0) {
    velk::kit::freeimage(&image);
    return none;
  }
  velk::kit::testing::Rgba rgba = velk::kit::testing::ToRgba(image);
  velk::kit::freeimage(&image);
  return rgba;
}

TEST(PngWebpCli, ConvertsToAndFromEveryFormatWithTheTypeWords) {
  velktest::TempDir dir;
  std::filesystem::copy_file(std::string(VELK_TESTDATA) + "/bmpsuite/g/rgb24.bmp", dir / "a.tif.bmp");
  const std::vector<std::string> env = {"VELK_HOME=" + dir.path().string()};
  auto convert = [&](const std::string& source, const std::string& type, const std::string& quality = "") {
    std::vector<std::string> args = {"-q", "-c", source, type};
    if (!quality.empty()) args.push_back(quality);
    return velktest::Run(VELK_BINARY, args, dir.path(), env);
  };
  // 24-bit BMP -> PNG -> WebP (lossless at the default quality 100) -> TIFF -> PNG: all exact.
  ASSERT_EQ(convert("a.tif.bmp", "PNG").exitCode, 0);
  const auto original = Picture(dir / "a.tif.bmp");
  ASSERT_GT(original.width, 0);
  EXPECT_EQ(velk::kit::testing::CountDifferences(Picture(dir / "a.tif.png"), original), 0);
  ASSERT_EQ(convert("a.tif.png", "webp").exitCode, 0);
  EXPECT_EQ(velk::kit::testing::CountDifferences(Picture(dir / "a.tif.webp"), original), 0);
  ASSERT_EQ(convert("a.tif.webp", "tif").exitCode, 0);
  EXPECT_EQ(velk::kit::testing::CountDifferences(Picture(dir / "a.tif.tif"), original), 0);
  std::filesystem::remove(dir / "a.tif.png");
  ASSERT_EQ(convert("a.tif.tif", "png").exitCode, 0);
  EXPECT_EQ(velk::kit::testing::CountDifferences(Picture(dir / "a.tif.png"), original), 0);
  // From PNG to each palette format and JPEG; WebP lossy at a quality below 100 ("w").
  for (const char* type : {"gif", "pcx", "jpg", "tga"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(convert("a.tif.png", type).exitCode, 0);
    EXPECT_EQ(Picture(dir / (std::string("a.tif.") + type)).width, original.width);
  }
  std::filesystem::remove(dir / "a.tif.webp");
  ASSERT_EQ(convert("a.tif.png", "w", "60").exitCode, 0);
  const auto lossy = velk::kit::testing::ReadFileBytes((dir / "a.tif.webp").string());
  ASSERT_GT(lossy.size(), 16u);
  EXPECT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
  // Lossy: close, but for a few pixels at the sharp colour edges (chroma is kept at half size).
  const long off = velk::kit::testing::CountDifferences(Picture(dir / "a.tif.webp"), original, 64);
  EXPECT_GE(off, 0);  // the same size
  EXPECT_LT(off, original.width * original.height / 100);
  // A word of no type is refused before anything is read.
  EXPECT_EQ(convert("a.tif.png", "apng").exitCode, 2);
}

}  // namespace
