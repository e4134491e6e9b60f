#include <gtest/gtest.h>

#include <string>

#include "kit/codecs.h"

namespace velk::kit {
namespace {

std::string Data(const std::string& name) { return std::string(VELK_TESTDATA) + "/" + name; }

TEST(GifInfo, ReportsTheFirstImageNotTheScreen) {
  FileInfo info;
  // A 1x1 screen holding a 0x1 image: the image's size is what counts.
  ASSERT_EQ(gifinfo(Data("gif-test-suite/image-zero-width.gif").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.length, 1);
  EXPECT_EQ(info.bpp, 8);
  ASSERT_EQ(gifinfo(Data("gif-test-suite/4095-codes.gif").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 100);
  EXPECT_EQ(info.length, 100);
  EXPECT_EQ(info.bpp, 8);
}

TEST(GifInfo, Failures) {
  FileInfo info;
  EXPECT_EQ(gifinfo(Data("no-such-file.gif").c_str(), &info), kOpenError);
  EXPECT_EQ(gifinfo(Data("gif-test-suite/no-data.gif").c_str(), &info), kBadGif);  // no image
  EXPECT_EQ(gifinfo(Data("README.md").c_str(), &info), kBadGif);
}

}  // namespace
}  // namespace velk::kit
