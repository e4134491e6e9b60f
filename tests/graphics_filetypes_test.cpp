/*
 * Puts files through GetImageInfo, which returns 0 or a kit error code and on success fills the
 * global ImageInfo. One test goes through a table of sample pictures, the next shows that a failed
 * call leaves the record alone, and the last feeds in sizes that the record cannot hold or that
 * make no picture. ImageInfo is shared by all of them, so the first two set it before each call,
 * to tell fresh values from old ones.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "graphics/filetypes.h"
#include "kit/codecs.h"
#include "kit_test_util.h"
#include "state/globals.h"

namespace velk {
namespace {

using kit::testing::TempDir;
using kit::testing::TestData;
using kit::testing::WriteFileBytes;

TEST(FileTypes, ImageInfoFromEachKind) {
  struct Case {
    const char* file;
    int16_t type;
    // Length comes before width: the 64, 127 of pal4.bmp means 127 wide and 64 long.
    int16_t bpp, length, width;
  } cases[] = {
      {"bmpsuite/g/pal4.bmp", kBmp, 4, 64, 127},            // 16 colours: 4, for the caller to refuse
      {"bmpsuite/g/rgb24.bmp", kBmp, 24, 64, 127},
      {"pcx-kryptan/tiny.pcx", kPcx, 8, 3, 3},              // 16 colours: 8
      {"pcx-kryptan/marbles.pcx", kPcx, 24, 101, 143},
      {"tga-truevision/ucm8.tga", kTga, 8, 128, 128},
      {"tga-truevision/utc16.tga", kTga, 24, 128, 128},
      {"gif-test-suite/image-inside-bg.gif", kGif, 8, 1, 1},  // the first image, not the 2x2 screen
      {"pillow/jpeg/hopper_gray.jpg", kJpg, 8, 128, 128},
      {"pillow/jpeg/hopper.jpg", kJpg, 24, 128, 128},
      {"libtiff/images/rgb-3c-8b.tiff", kTif, 24, 151, 157},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A sample that is not installed is noted and skipped, so a pass does not prove that every
    // kind was read.
    if (!velk::testdata::Available(c.file)) {
      std::printf("%s\n", velk::testdata::MissingNote(c.file).c_str());
      continue;
    }
    ImageInfo = {};
    int16_t type = -1;
    ASSERT_EQ(GetImageInfo(TestData(c.file).c_str(), &type), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(ImageInfo.iBitsPerPixel, c.bpp);
    EXPECT_EQ(ImageInfo.iLength, c.length);
    EXPECT_EQ(ImageInfo.iWidth, c.width);
  }
}

TEST(FileTypes, FailedImageInfoKeepsThePreviousValues) {
  TempDir dir;
  WriteFileBytes(dir.File("bad.pcx"), std::vector<uint8_t>(200, 0x55));
  // Ten bytes cannot hold the 18-byte TGA header, while the PCX above is longer than its 128-byte
  // header and fails on its content.
  WriteFileBytes(dir.File("bad.tga"), std::vector<uint8_t>(10, 0));
  WriteFileBytes(dir.File("bad.bmp"), {'B', 'M', 1, 2});
  struct Case {
    std::string file;
    int16_t type;
    int code;
  } cases[] = {
      {dir.File("bad.pcx"), kPcx, kit::kBadPcx},
      {dir.File("bad.tga"), kTga, kit::kBadTga},
      {dir.File("bad.bmp"), kBmp, kit::kBadBmp},
      {dir.File("missing.gif"), kGif, kit::kOpenError},
      {dir.File("missing.jpg"), kJpg, kit::kOpenError},
      {dir.File("missing.jpeg"), kJpg, kit::kOpenError},
      {dir.File("bad.pcx.old"), kNoType, kit::kUnknownType},  // never another format's reader
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A believable record that none of these files could supply, so a partial write shows up
    // below.
    ImageInfo = {8, 480, 640};
    int16_t type = -1;
    EXPECT_EQ(GetImageInfo(c.file.c_str(), &type), c.code);
    // The type is given even with an error: missing.gif cannot be opened, so kGif must come from
    // the name.
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(ImageInfo.iBitsPerPixel, 8);
    EXPECT_EQ(ImageInfo.iLength, 480);
    EXPECT_EQ(ImageInfo.iWidth, 640);
  }
}

TEST(FileTypes, ZeroAndHugeSizesAreReportedForTheCallerToRefuse) {
  // A 24-bit BMP header of width 0, and a TGA whose width does not fit a signed 16-bit field.
  std::vector<uint8_t> bmp = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  // Width 0, then height 3, as little-endian 32-bit fields.
  for (uint32_t v : {0u, 3u}) bmp.insert(bmp.end(), {uint8_t(v), 0, 0, 0});
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  bmp.resize(54, 0);
  std::vector<uint8_t> tga(18, 0);
  // The width is stored low byte first: 0x9C40 is 40000, above the signed 16-bit maximum of 32767.
  tga[2] = 2, tga[12] = 0x40, tga[13] = 0x9C, tga[14] = 1, tga[16] = 24;  // 40000 x 1
  tga.resize(18 + 40000 * 3, 0);
  TempDir dir;
  WriteFileBytes(dir.File("zero.bmp"), bmp);
  WriteFileBytes(dir.File("wide.tga"), tga);
  int16_t type;
  ASSERT_EQ(GetImageInfo(dir.File("zero.bmp").c_str(), &type), 0);
  EXPECT_EQ(ImageInfo.iWidth, 0);
  EXPECT_EQ(ImageInfo.iLength, 3);
  kit::imgdes image;
  // The information step succeeds with such a size; it is the allocation that turns it down.
  EXPECT_EQ(kit::cmallocimage(&image, ImageInfo.iWidth, ImageInfo.iLength, ImageInfo.iBitsPerPixel), kit::kBadSize);
  ASSERT_EQ(GetImageInfo(dir.File("wide.tga").c_str(), &type), 0);
  EXPECT_LT(ImageInfo.iWidth, 0);  // beyond a signed 16-bit field
  EXPECT_EQ(kit::cmallocimage(&image, ImageInfo.iWidth, ImageInfo.iLength, ImageInfo.iBitsPerPixel), kit::kBadSize);
  // A PNG header of 70000 x 3: not taken for 4,464 (70,000 cut to 16 bits).
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 1, 0x11, 0x70, 0, 0, 0, 3, 8, 2, 0, 0, 0};
  // A PNG chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes, starting
  // after the 8-byte signature and the 4-byte length.
  const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
  png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  WriteFileBytes(dir.File("wide.png"), png);
  ASSERT_EQ(GetImageInfo(dir.File("wide.png").c_str(), &type), 0);
  // The width bytes 00 01 11 70 are 70000; cut to 16 bits they would give 4464, which looks valid
  // and would be allocated.
  EXPECT_EQ(ImageInfo.iWidth, -1);
  EXPECT_EQ(ImageInfo.iLength, 3);
}

}  // namespace
}  // namespace velk
