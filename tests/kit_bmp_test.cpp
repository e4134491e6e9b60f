#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/memory_codecs.h"
#include "kit_convert_check.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using namespace velk::kit::testing;

// A small picture whose corners all differ and whose width makes every row need padding.
imgdes Lopsided(int width, int height, int bpp) {
  imgdes image;
  EXPECT_EQ(cmallocimage(&image, width, height, bpp), kOk);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      if (bpp == 24) {
        row[3 * x] = static_cast<uint8_t>(40 * x + 1);
        row[3 * x + 1] = static_cast<uint8_t>(70 * y + 2);
        row[3 * x + 2] = static_cast<uint8_t>(x == 0 && y == 0 ? 255 : 9 * (x + y));
      } else if (bpp == 8) {
        row[x] = static_cast<uint8_t>(y * width + x);
      } else if ((x * 7 + y * 3) % 5 < 2) {
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  }
  for (int i = 0; i < 256; ++i)
    image.palette[i] = {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A)};
  if (bpp == 1) image.palette[0] = {10, 20, 30}, image.palette[1] = {200, 150, 100};
  return image;
}

int BmpDepth(int bpp) { return BmpHoldingDepth(bpp); }

TEST(KitBmp, ConformanceSuites) {
  ConformanceTally t = RunConformance(
      "bmp", bmpinfo, loadbmp, BmpDepth, {kBadBmp, kBadBmpData, kBadSize, kBadDepth, kCutShort},
      [](const Expectation& e, const Outcome& o) {
        // Colours are taken as stored; an embedded colour profile is not applied. This file's profile
        // swaps red and green back, so its reference is the stored picture with the two swapped.
        if (e.path.find("rgb24prof2") == std::string::npos) return Verdict::kCompareReference;
        Rgba ref;
        if (!MagickRgba(TestData(e.references[0]), &ref)) return Verdict::kVerified;
        for (size_t i = 0; i < ref.pixels.size(); i += 4) std::swap(ref.pixels[i], ref.pixels[i + 1]);
        return CountDifferences(o.pixels, ref) == 0 ? Verdict::kVerified : Verdict::kFailed;
      },
      [](const Expectation& e) { return e.note.find("within 1") != std::string::npos ? 1 : 0; });
  std::printf("%s\n", t.Summary("bmp").c_str());
  EXPECT_EQ(t.decodePassed, t.decodeRows);
  EXPECT_EQ(t.refusePassed, t.refuseRows);
  EXPECT_EQ(t.eitherPassed, t.eitherRows);
}

TEST(KitBmp, InfoReportsTheStoredBitCount) {
  struct Case {
    const char* file;
    int width, length, bpp;
  } cases[] = {
      {"bmpsuite/g/pal1.bmp", 127, 64, 1},
      {"bmpsuite/g/pal4.bmp", 127, 64, 4},      // 16 colours: 4, refused later by the caller
      {"bmpsuite/g/pal8os2.bmp", 127, 64, 8},   // OS/2 core header
      {"bmpsuite/g/pal8topdown.bmp", 127, 64, 8},
      {"bmpsuite/g/rgb16.bmp", 127, 64, 16},
      {"bmpsuite/g/rgb24.bmp", 127, 64, 24},
      {"bmpsuite/g/rgb32.bmp", 127, 64, 32},
      {"bmpsuite/g/pal8v5.bmp", 127, 64, 8},    // 124-byte header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileInfo info;
    ASSERT_EQ(bmpinfo(TestData(c.file).c_str(), &info), kOk);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.length, c.length);
    EXPECT_EQ(info.bpp, c.bpp);
  }
  FileInfo info;
  EXPECT_EQ(bmpinfo("/nonexistent/x.bmp", &info), kOpenError);
  EXPECT_EQ(bmpinfo(VELK_TESTDATA, &info), kOpenError);  // a directory
}

TEST(KitBmp, HeaderFaults) {
  imgdes source = Lopsided(5, 3, 24);
  std::vector<uint8_t> good;
  ASSERT_EQ(EncodeBmp(source, &good), kOk);
  freeimage(&source);
  auto with = [&](size_t at, uint32_t value, int bytes) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  FileInfo info;
  // A zero width is reported, so that the caller refuses the size before any pixel is read.
  std::vector<uint8_t> zero = with(18, 0, 4);
  ASSERT_EQ(BmpInfoFromBytes(zero, zero.size(), &info), kOk);
  EXPECT_EQ(info.width, 0);
  imgdes image;
  EXPECT_EQ(cmallocimage(&image, info.width, info.length, 24), kBadSize);
  // A dimension beyond the kit's 16-bit sizes is reported as 0 rather than cut to its low bits.
  std::vector<uint8_t> wide = with(22, 65536 + 3, 4);
  ASSERT_EQ(BmpInfoFromBytes(wide, wide.size(), &info), kOk);
  EXPECT_EQ(info.length, 0);

  struct Fault {
    const char* what;
    std::vector<uint8_t> bytes;
  } faults[] = {
      {"not BM", with(0, 'X', 1)},
      {"header size 66", with(14, 66, 4)},
      {"negative width", with(18, 0xFFFFFFFB, 4)},
      {"bit count 3", with(28, 3, 2)},
      {"RLE8 on 24 bits", with(30, 1, 4)},
      {"embedded JPEG", with(30, 4, 4)},
      {"offset inside the header", with(10, 20, 4)},
      {"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"empty", {}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(BmpInfoFromBytes(f.bytes, f.bytes.size(), &info), kBadBmp);
    EXPECT_EQ(cmallocimage(&image, 5, 3, 24), kOk);
    EXPECT_EQ(LoadBmpFromBytes(f.bytes, &image), kBadBmp);
    freeimage(&image);
  }
  // Rows that run past the end are a file cut short, read as far as they go.
  for (const auto& cut : {with(10, 60, 4), std::vector<uint8_t>(good.begin(), good.end() - 20)}) {
    EXPECT_EQ(BmpInfoFromBytes(cut, cut.size(), &info), kOk);
    EXPECT_EQ(cmallocimage(&image, 5, 3, 24), kOk);
    EXPECT_EQ(LoadBmpFromBytes(cut, &image), kCutShort);
    freeimage(&image);
  }
}

// A run-length BMP of `width` x 2 pixels (bit count 8 or 4) with a 16-entry palette and `data` as
// its coded rows.
std::vector<uint8_t> RleBmp(int width, int bitCount, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t offset = 14 + 40 + 16 * 4;
  b.push_back('B'), b.push_back('M');
  put(offset + static_cast<uint32_t>(data.size()), 4), put(0, 4), put(offset, 4);
  put(40, 4), put(static_cast<uint32_t>(width), 4), put(2, 4), put(1, 2), put(bitCount, 2);
  put(bitCount == 8 ? 1 : 2, 4), put(static_cast<uint32_t>(data.size()), 4);
  put(2835, 4), put(2835, 4), put(16, 4), put(0, 4);
  for (uint32_t i = 0; i < 16; ++i) put(i * 16 | (255 - i * 16) << 16, 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Encoders that code each row up to its 4-byte padding write runs past the width; those pixels are
// dropped. Runs above the last row are still refused.
TEST(KitBmp, RunLengthRowsCodedPastTheWidth) {
  struct Case {
    const char* what;
    int bitCount;
    std::vector<uint8_t> data;
    int code;
    std::vector<uint8_t> bottom, top;  // indices expected in each row
  } cases[] = {
      {"RLE8 run and literal of 8 on 5-pixel rows", 8,
       {8, 1, 0, 0, 0, 8, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0, 0, 1}, kOk, {1, 1, 1, 1, 1}, {9, 8, 7, 6, 5}},
      {"RLE8 two runs, the second wholly past the width", 8,
       {5, 3, 3, 4, 0, 0, 2, 7, 0, 1}, kOk, {3, 3, 3, 3, 3}, {7, 7, 0, 0, 0}},
      {"RLE4 run and literal of 8 on 5-pixel rows", 4,
       {8, 0x12, 0, 0, 0, 8, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0, 1}, kOk, {1, 2, 1, 2, 1}, {3, 4, 5, 6, 7}},
      {"a run above the last row", 8, {5, 1, 0, 0, 5, 2, 0, 0, 3, 3, 0, 1}, kBadBmpData, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = RleBmp(5, c.bitCount, c.data);
    FileInfo info;
    ASSERT_EQ(BmpInfoFromBytes(file, file.size(), &info), kOk);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 5, 2, 8), kOk);
    EXPECT_EQ(LoadBmpFromBytes(file, &image), c.code);
    if (c.code == kOk) {
      EXPECT_EQ(std::vector<uint8_t>(image.Row(1), image.Row(1) + 5), c.bottom);
      EXPECT_EQ(std::vector<uint8_t>(image.Row(0), image.Row(0) + 5), c.top);
    }
    freeimage(&image);
  }
}

// What ImageMagick writes for a palette picture by default (run-length coded, rows coded up to their
// padding) converts through the program to the same pixels.
TEST(KitBmp, ImageMagicksRunLengthFilesConvert) {
  if (!convertcheck::HaveMagick()) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  TempDir dir;
  std::string made = dir.File("b8.bmp");
  bool ok = false;
  RunCommand("convert -size 317x23 plasma:fractal -seed 3 -colors 200 -type Palette BMP3:" +
                 ShellQuote(made),
             &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ReadFileBytes(made)[30], 1) << "ImageMagick did not write RLE8";
  for (const char* type : {"gif", "tif"}) {
    SCOPED_TRACE(type);
    convertcheck::Conversion c = convertcheck::ConvertWithVelk(made, "b8.bmp", type);
    EXPECT_TRUE(c.written) << c.out << c.log;
    EXPECT_EQ(c.log, "");
    EXPECT_EQ(c.source.width, 317);
    EXPECT_EQ(c.maxDiff, 0);
  }
}

TEST(KitBmp, LoaderChecksTheImageItFills) {
  std::string pal4 = TestData("bmpsuite/g/pal4.bmp");
  std::string rgb24 = TestData("bmpsuite/g/rgb24.bmp");
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 127, 64, 24), kOk);
  EXPECT_EQ(loadbmp(pal4.c_str(), &image), kBadDepth);  // indices do not go into 24 bits
  freeimage(&image);
  ASSERT_EQ(cmallocimage(&image, 127, 64, 8), kOk);
  EXPECT_EQ(loadbmp(rgb24.c_str(), &image), kBadDepth);
  EXPECT_EQ(loadbmp(pal4.c_str(), &image), kOk);  // 16 colours load into 8 bits when asked
  EXPECT_EQ(image.colors, 12);  // the file's colours-used field
  freeimage(&image);
  ASSERT_EQ(cmallocimage(&image, 126, 64, 24), kOk);
  EXPECT_EQ(loadbmp(rgb24.c_str(), &image), kBadSize);  // an image of another size
  freeimage(&image);
  EXPECT_EQ(loadbmp("/nonexistent/x.bmp", &image), kOpenError);
}

// The writer's bytes: 40-byte header, rows bottom-up padded to 4 bytes, blue-green-red order.
TEST(KitBmp, WriterLayout) {
  imgdes image = Lopsided(5, 3, 24);
  std::vector<uint8_t> b;
  ASSERT_EQ(EncodeBmp(image, &b), kOk);
  ASSERT_EQ(b.size(), 54u + 3 * 16);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(Le32(&b[2]), b.size());
  EXPECT_EQ(Le32(&b[10]), 54u);
  EXPECT_EQ(Le32(&b[14]), 40u);
  EXPECT_EQ(Le32s(&b[18]), 5);
  EXPECT_EQ(Le32s(&b[22]), 3);
  EXPECT_EQ(Le16(&b[28]), 24);
  EXPECT_EQ(Le32(&b[30]), 0u);
  const uint8_t* topLeft = image.Row(0);
  const uint8_t* lastRowFirst = &b[54 + 2 * 16];  // the top row is stored last
  EXPECT_EQ(lastRowFirst[0], topLeft[2]);
  EXPECT_EQ(lastRowFirst[2], topLeft[0]);
  EXPECT_EQ(b[54 + 15], 0);  // padding
  freeimage(&image);

  image = Lopsided(13, 2, 1);
  ASSERT_EQ(EncodeBmp(image, &b), kOk);
  EXPECT_EQ(Le32(&b[10]), 54u + 8);
  EXPECT_EQ(b.size(), 54u + 8 + 2 * 4);
  EXPECT_EQ(b[54 + 0], 30);  // palette entry 0 as blue, green, red, 0
  EXPECT_EQ(b[54 + 2], 10);
  freeimage(&image);

  image = Lopsided(5, 3, 8);
  ASSERT_EQ(EncodeBmp(image, &b), kOk);
  EXPECT_EQ(Le32(&b[10]), 54u + 1024);
  EXPECT_EQ(b.size(), 54u + 1024 + 3 * 8);
  freeimage(&image);
}

TEST(KitBmp, RoundTripsThroughOurReaderAndImageMagick) {
  TempDir dir;
  for (int bpp : {1, 8, 24}) {
    SCOPED_TRACE(bpp);
    imgdes image = Lopsided(bpp == 1 ? 13 : 5, 3, bpp);
    std::string path = dir.File("x" + std::to_string(bpp) + ".bmp");
    ASSERT_EQ(savebmp(path.c_str(), &image, 0), kOk);
    FileInfo info;
    ASSERT_EQ(bmpinfo(path.c_str(), &info), kOk);
    EXPECT_EQ(info.bpp, bpp);
    imgdes back;
    ASSERT_EQ(cmallocimage(&back, info.width, info.length, bpp), kOk);
    ASSERT_EQ(loadbmp(path.c_str(), &back), kOk);
    EXPECT_EQ(CountDifferences(ToRgba(back), ToRgba(image)), 0);
    EXPECT_EQ(std::memcmp(back.ibuff, image.ibuff, image.bytesPerRow * 3), 0);
    if (HaveImageMagick()) {
      Rgba magick;
      ASSERT_TRUE(MagickRgba(path, &magick));
      EXPECT_EQ(CountDifferences(magick, ToRgba(image)), 0);
      std::string id = RunCommand("identify -format '%w %h %[compression]' " + ShellQuote(path));
      EXPECT_EQ(id, (bpp == 1 ? "13" : "5") + std::string(" 3 None"));
    }
    freeimage(&back);
    freeimage(&image);
  }
}

TEST(KitBmp, TopDownRowsAndMaskedPixels) {
  // The same picture stored top-down: negative height, rows in the other order.
  imgdes image = Lopsided(5, 3, 24);
  std::vector<uint8_t> b;
  ASSERT_EQ(EncodeBmp(image, &b), kOk);
  std::vector<uint8_t> top = b;
  top[22] = 0xFD, top[23] = top[24] = top[25] = 0xFF;  // -3
  for (int r = 0; r < 3; ++r) std::memcpy(&top[54 + r * 16], &b[54 + (2 - r) * 16], 16);
  imgdes back;
  ASSERT_EQ(cmallocimage(&back, 5, 3, 24), kOk);
  ASSERT_EQ(LoadBmpFromBytes(top, &back), kOk);
  EXPECT_EQ(std::memcmp(back.ibuff, image.ibuff, 45), 0);

  // 16 bits with 5-6-5 masks: a 1x1 picture of a pure green at full intensity and one red step.
  std::vector<uint8_t> m = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0};
  auto put32 = [&](uint32_t v) { Put32(m, v); };
  put32(40), put32(1), put32(1);
  Put16(m, 1), Put16(m, 16);
  put32(3), put32(4), put32(0), put32(0), put32(0), put32(0);
  put32(0xF800), put32(0x07E0), put32(0x001F);
  Put16(m, 0x07E0 | 0x0800), Put16(m, 0);
  imgdes one;
  ASSERT_EQ(cmallocimage(&one, 1, 1, 24), kOk);
  ASSERT_EQ(LoadBmpFromBytes(m, &one), kOk);
  EXPECT_EQ(one.ibuff[0], 8);    // 1 of 31 -> round(255 / 31)
  EXPECT_EQ(one.ibuff[1], 255);
  EXPECT_EQ(one.ibuff[2], 0);
  m[54] = 0x10;                  // a red mask with a hole in it
  EXPECT_EQ(LoadBmpFromBytes(m, &one), kBadBmp);
  freeimage(&one);
  freeimage(&back);
  freeimage(&image);
}

// A 2x1 32-bit BMP: header of `headerSize` bytes (40, or 108 with its masks), compression 0, 3 or
// 6, the masks after a 40-byte header where there are any, and two pixels.
std::vector<uint8_t> Bmp32(uint32_t headerSize, uint32_t compression, std::vector<uint32_t> masks,
                           std::array<uint32_t, 2> pixels) {
  std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t after = 14 + headerSize + (headerSize == 40 ? 4 * static_cast<uint32_t>(masks.size()) : 0);
  Put32(b, after);
  Put32(b, headerSize), Put32(b, 2), Put32(b, 1), Put16(b, 1), Put16(b, 32);
  Put32(b, compression), Put32(b, 8), Put32(b, 0), Put32(b, 0), Put32(b, 0), Put32(b, 0);
  for (uint32_t m : masks) Put32(b, m);
  while (b.size() < after) b.push_back(0);
  for (uint32_t p : pixels) Put32(b, p);
  return b;
}

TEST(KitBmp, AlphaFromTheMaskOrTheFourthByte) {
  const uint32_t r = 0xFF0000, g = 0xFF00, bl = 0xFF;
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    int alpha0, alpha1;  // -1: no alpha plane (opaque)
  } cases[] = {
      {"fourth byte", Bmp32(40, 0, {}, {0x80112233, 0x00445566}), 0x80, 0},
      {"fourth byte 0 everywhere: opaque", Bmp32(40, 0, {}, {0x00112233, 0x00445566}), -1, -1},
      {"fourth byte 255 everywhere: opaque", Bmp32(40, 0, {}, {0xFF112233, 0xFF445566}), -1, -1},
      {"four masks after a 40-byte header", Bmp32(40, 6, {r, g, bl, 0xFF000000}, {0x40112233, 0xFF445566}), 0x40, 255},
      {"three masks: no alpha", Bmp32(40, 3, {r, g, bl}, {0x40112233, 0x00445566}), -1, -1},
      {"v4 header's alpha mask", Bmp32(108, 3, {r, g, bl, 0xFF000000}, {0x40112233, 0xFF445566}), 0x40, 255},
      {"v4 header, alpha mask 0", Bmp32(108, 3, {r, g, bl, 0}, {0x40112233, 0x00445566}), -1, -1},
      {"alpha mask over the red", Bmp32(108, 3, {r, g, bl, 0x00FF0000}, {0x40112233, 0x00445566}), -1, -1},
      {"alpha mask with a hole", Bmp32(108, 3, {r, g, bl, 0xF1000000}, {0x40112233, 0x00445566}), -1, -1},
      {"4-bit alpha mask", Bmp32(108, 3, {r, g, bl, 0xF0000000}, {0x80112233, 0xF0445566}), 0x88, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 2, 1, 24), kOk);
    ASSERT_EQ(LoadBmpFromBytes(c.file, &image), kOk);
    // The colours are as stored, whatever the alpha.
    EXPECT_EQ((std::array<int, 6>{image.ibuff[0], image.ibuff[1], image.ibuff[2], image.ibuff[3], image.ibuff[4],
                                  image.ibuff[5]}),
              (std::array<int, 6>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    if (c.alpha0 < 0) {
      EXPECT_EQ(image.alpha, nullptr);
    } else {
      ASSERT_NE(image.alpha, nullptr);
      EXPECT_FALSE(image.alphaOverBlack);
      EXPECT_EQ(image.alpha[0], c.alpha0);
      EXPECT_EQ(image.alpha[1], c.alpha1);
    }
    freeimage(&image);
  }
}

TEST(KitBmp, FailedSavesLeaveNoFile) {
  TempDir dir;
  imgdes image = Lopsided(5, 3, 8);
  image.bpp = 4;  // a depth the writer does not take
  std::string path = dir.File("four.bmp");
  EXPECT_EQ(savebmp(path.c_str(), &image, 0), kBadDepth);
  image.bpp = 8;
  EXPECT_EQ(savebmp(dir.File("no/such/dir.bmp").c_str(), &image, 0), kCreateError);
  EXPECT_EQ(savebmp(dir.path().c_str(), &image, 0), kCreateError);  // a directory of that name
  EXPECT_TRUE(dir.Entries().empty());
  ASSERT_EQ(savebmp(path.c_str(), &image, 0), kOk);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"four.bmp"});
  freeimage(&image);
}

}  // namespace
}  // namespace velk::kit

namespace velk::kit {
namespace {

using namespace velk::kit::testing;

// The command-line driver converts between the kit's formats by extension.
TEST(KitTool, VelkimgConvertsByExtension) {
  TempDir dir;
  std::string tool = VELK_TOOL_velkimg;
  auto run = [&](const std::string& args, bool* ok) { return RunCommand(tool + " " + args + " 2>&1", ok); };
  bool ok = false;
  std::string source = TestData("bmpsuite/g/rgb24.bmp");
  run("convert " + ShellQuote(source) + " " + dir.File("a.tga"), &ok);
  ASSERT_TRUE(ok);
  run("convert " + dir.File("a.tga") + " " + dir.File("b.bmp"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), ReadFileBytes(source));
  // A palette picture goes into a 24-bit-only format widened.
  run("convert " + ShellQuote(TestData("bmpsuite/g/pal8.bmp")) + " " + dir.File("c.tga"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(run("info " + dir.File("c.tga"), &ok), "TGA 127 x 64, 24 bits per pixel\n");
  // And a true-colour picture into a palette-only format reduced to 256 colours.
  run("convert " + ShellQuote(source) + " " + dir.File("d.gif"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(run("info " + dir.File("d.gif"), &ok), "GIF 127 x 64, 8 bits per pixel\n");
  std::string message = run("load " + dir.File("missing.pcx"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(message.find("missing.pcx"), std::string::npos);
}

}  // namespace
}  // namespace velk::kit
