#include <gtest/gtest.h>

#include <string>

#include "kit/codecs.h"

namespace velk::kit {
namespace {

std::string Data(const std::string& name) { return std::string(VELK_TESTDATA) + "/" + name; }

TEST(JpegInfo, ComponentsGiveTheDepth) {
  FileInfo info;
  ASSERT_EQ(jpeginfo(Data("libjpeg-turbo/testorig.jpg").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 227);
  EXPECT_EQ(info.length, 149);
  EXPECT_EQ(info.bpp, 24);
  ASSERT_EQ(jpeginfo(Data("pillow/jpeg/hopper_gray.jpg").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 128);
  EXPECT_EQ(info.bpp, 8);
}

TEST(JpegInfo, Failures) {
  FileInfo info;
  EXPECT_EQ(jpeginfo(Data("no-such-file.jpg").c_str(), &info), kOpenError);
  EXPECT_EQ(jpeginfo(Data("README.md").c_str(), &info), kBadJpeg);
}

}  // namespace
}  // namespace velk::kit
