#include <gtest/gtest.h>

#include <string>

#include "kit/codecs.h"

namespace velk::kit {
namespace {

std::string Data(const std::string& name) { return std::string(VELK_TESTDATA) + "/" + name; }

TEST(TiffInfo, SamplesGiveTheDepth) {
  struct Case {
    const char* file;
    int width, length, bpp;
  } cases[] = {
      {"image-rs/images/tiff/testsuite/fax4.tiff", 460, 307, 1},
      {"image-rs/images/tiff/testsuite/mandrill.tiff", 512, 512, 24},
      {"zigimg/tiff/sample-pal8-lzw.tiff", 128, 128, 8},
      {"libtiff/images/palette-1c-4b.tiff", 157, 151, 8},  // 16 colours count as 8 bits
      {"zigimg/tiff/sample-rgba-raw.tiff", 32, 32, 8},     // four samples: not 24
  };
  for (const Case& c : cases) {
    FileInfo info;
    ASSERT_EQ(tiffinfo(Data(c.file).c_str(), &info), kOk) << c.file;
    EXPECT_EQ(info.width, c.width) << c.file;
    EXPECT_EQ(info.length, c.length) << c.file;
    EXPECT_EQ(info.bpp, c.bpp) << c.file;
  }
}

TEST(TiffInfo, Failures) {
  FileInfo info;
  EXPECT_EQ(tiffinfo(Data("no-such-file.tif").c_str(), &info), kOpenError);
  EXPECT_EQ(tiffinfo(Data("README.md").c_str(), &info), kBadTiff);
}

}  // namespace
}  // namespace velk::kit
