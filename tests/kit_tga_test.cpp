#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/memory_codecs.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using namespace velk::kit::testing;

// Facts about the files that come without a rendering.
Verdict CheckTga(const Expectation& e, const Outcome& o) {
  // Works on the RGBA rendering, where any palette has already been applied, so the same check
  // serves every depth.
  auto rgb = [&](int x, int y, int r, int g, int b, int tolerance) {
    const uint8_t* p = o.pixels.At(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  };
  bool ok = true;
  if (e.path.find("rgb32rle_top_right") != std::string::npos) ok = rgb(90, 90, 0, 0, 0, 0);
  if (e.path.find("rgb32rle_bottom_right") != std::string::npos) ok = rgb(90, 90, 0, 255, 0, 0);
  // Level 21 of 31 is 172.7 on a scale of 255: truncating gives 172, repeating the high bits gives
  // 173. A tolerance of 1 accepts both.
  if (e.path.find("rgba16.tga") != std::string::npos)  // readers scale 5 bits in two ways
    ok = rgb(0, 0, 172, 0, 255, 1) && rgb(1, 0, 0, 255, 82, 1);
  if (e.path.find("la.tga") != std::string::npos) ok = o.depth == 24 && o.pixels.width == 64;
  // A pass still lets RunConformance compare with a reference picture, so these facts add to that
  // comparison and do not replace it.
  return ok ? Verdict::kCompareReference : Verdict::kFailed;
}

TEST(KitTga, ConformanceSuites) {
  ConformanceTally t = RunConformance(
      "tga", tgainfo, loadtga, [](int bpp) { return bpp; }, {kBadTga, kBadSize, kBadDepth, kCutShort}, CheckTga,
      [](const Expectation&) { return 0; });
  std::printf("%s\n", t.Summary("tga").c_str());
  EXPECT_EQ(t.decodePassed, t.decodeRows);
  EXPECT_EQ(t.refusePassed, t.refuseRows);
  EXPECT_EQ(t.eitherPassed, t.eitherRows);
}

// A 3 x 2 true-colour file whose stored pixels are numbered 1 to 6 (in blue, green and red).
std::vector<uint8_t> Numbered(uint8_t descriptor, int type = 2) {
  // The header is 18 bytes. Width and height are 16-bit values at 12 and 14 with the low byte
  // first, so setting one byte each is enough for 3 x 2.
  std::vector<uint8_t> b(18, 0);
  b[2] = static_cast<uint8_t>(type);
  b[12] = 3, b[14] = 2, b[16] = 24, b[17] = descriptor;
  // In a packet's first byte the top bit marks a run and the low seven bits hold the count less
  // one: 0x81 repeats the next pixel twice, and 3 announces four stored pixels.
  if (type == 10) {
    b.push_back(0x80 | 1);  // a run of two 1s, then four stored
    for (int c = 0; c < 3; ++c) b.push_back(1);
    b.push_back(3);
    for (uint8_t v : {2, 4, 5, 6})
      for (int c = 0; c < 3; ++c) b.push_back(v);
    return b;
  }
  for (uint8_t v = 1; v <= 6; ++v) b.insert(b.end(), {v, static_cast<uint8_t>(v * 10), static_cast<uint8_t>(v * 20)});
  return b;
}

TEST(KitTga, OriginBitsPlacePixels) {
  // Bit 0x20 says the top row is stored first, bit 0x10 that rows run right to left. With neither,
  // 1 2 3 is the bottom row and 4 5 6 the top; with both, the first stored row is the top one,
  // mirrored to 3 2 1.
  struct Case {
    uint8_t descriptor;
    uint8_t topRow[3];  // the stored numbers that end up in the top row, left to right
  } cases[] = {{0x00, {4, 5, 6}}, {0x20, {1, 2, 3}}, {0x10, {6, 5, 4}}, {0x30, {3, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    std::vector<uint8_t> file = Numbered(c.descriptor);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
    ASSERT_EQ(LoadTgaFromBytes(file, &image), kOk);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image.Row(0)[3 * x + 2], c.topRow[x]);       // blue came first in the file
      EXPECT_EQ(image.Row(0)[3 * x], c.topRow[x] * 20);      // red last
    }
    freeimage(&image);
  }
  // A run-length packet that runs on into the next row.
  std::vector<uint8_t> rle = Numbered(0x20, 10);
  rle[17] = 0x20;
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
  rle[18] = 0x80 | 3;  // four 1s: the whole top row and the first pixel of the next
  // Bytes 18 to 21 are the run packet and stay; the old stored packet from 22 on goes, as four and
  // two pixels already fill the picture.
  rle.erase(rle.begin() + 22, rle.end());
  rle.push_back(1);    // then two stored pixels
  for (uint8_t v : {7, 8})
    for (int c = 0; c < 3; ++c) rle.push_back(v);
  ASSERT_EQ(LoadTgaFromBytes(rle, &image), kOk);
  const uint8_t want[6] = {1, 1, 1, 1, 7, 8};
  // Walks both rows as one block, which relies on rows of exactly 9 bytes with no padding.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(image.ibuff[3 * i], want[i]);
  freeimage(&image);
}

TEST(KitTga, InfoAndFaults) {
  FileInfo info;
  ASSERT_EQ(tgainfo(TestData("tga-truevision/ucm8.tga").c_str(), &info), kOk);
  EXPECT_EQ(info.bpp, 8);
  ASSERT_EQ(tgainfo(TestData("tga-truevision/utc16.tga").c_str(), &info), kOk);
  EXPECT_EQ(info.bpp, 24);
  ASSERT_EQ(tgainfo(TestData("tga-truevision/monochrome16_top_left.tga").c_str(), &info), kOk);
  EXPECT_EQ(info.bpp, 24);  // grey with alpha: held as 24 bits
  EXPECT_EQ(tgainfo("/nonexistent/x.tga", &info), kOpenError);
  std::vector<uint8_t> zero = Numbered(0);
  zero[12] = 0;
  ASSERT_EQ(TgaInfoFromBytes(zero, zero.size(), &info), kOk);  // reported, for the caller to refuse
  EXPECT_EQ(info.width, 0);

  std::vector<uint8_t> good = Numbered(0);
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  std::vector<uint8_t> rle = Numbered(0, 10);
  struct Fault {
    const char* what;
    std::vector<uint8_t> bytes;
    int code = kBadTga;  // a file cut short is read as far as it goes
  } faults[] = {
      {"no image data (type 0)", with(2, 0)},
      {"type 4", with(2, 4)},
      {"colour map type 2", with(1, 2)},
      {"12 bits a pixel", with(16, 12)},
      {"colour-mapped without a map", with(2, 1)},
      {"image ID past the end", with(0, 200)},
      {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), kCutShort},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 17)},
      {"run-length data cut short", std::vector<uint8_t>(rle.begin(), rle.end() - 2), kCutShort},
      {"a packet past the last pixel", [&] { auto b = rle; b[22] = 5; b.insert(b.end(), 6, 9); return b; }()},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
    EXPECT_EQ(LoadTgaFromBytes(f.bytes, &image), f.code);
    freeimage(&image);
  }
  // Map entries beyond index 255 cannot be reached by 8-bit pixels; they are ignored.
  std::vector<uint8_t> mapped(18, 0);
  mapped[1] = 1, mapped[2] = 1, mapped[3] = 250, mapped[5] = 10, mapped[7] = 24;
  mapped[12] = 1, mapped[14] = 1, mapped[16] = 8;
  for (int i = 0; i < 10; ++i) mapped.insert(mapped.end(), {static_cast<uint8_t>(i), 0, 0});
  mapped.push_back(252);
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 1, 1, 8), kOk);
  ASSERT_EQ(LoadTgaFromBytes(mapped, &image), kOk);
  EXPECT_EQ(image.ibuff[0], 252);
  EXPECT_EQ(image.palette[252].b, 2);
  EXPECT_EQ(image.palette[249].b, 0);
  freeimage(&image);
}

TEST(KitTga, WriterRoundTrips) {
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 5, 3, 24), kOk);
  // 45 bytes are 5 x 3 pixels of three channels. The values run from 3 to 223 without repeating,
  // so a misplaced byte shows.
  for (size_t i = 0; i < 45; ++i) image.ibuff[i] = static_cast<uint8_t>(i * 5 + 3);
  std::vector<uint8_t> b;
  ASSERT_EQ(EncodeTga(image, &b), kOk);
  ASSERT_EQ(b.size(), 18u + 45);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(Le16(&b[12]), 5);
  EXPECT_EQ(Le16(&b[14]), 3);
  EXPECT_EQ(b[16], 24);
  EXPECT_EQ(b[17], 0);                  // bottom-left origin
  EXPECT_EQ(b[18], image.Row(2)[2]);    // the bottom row first, blue first
  EXPECT_EQ(b[20], image.Row(2)[0]);

  TempDir dir;
  std::string path = dir.File("x.tga");
  ASSERT_EQ(savetga(path.c_str(), &image, 0), kOk);
  FileInfo info;
  ASSERT_EQ(tgainfo(path.c_str(), &info), kOk);
  imgdes back;
  ASSERT_EQ(cmallocimage(&back, info.width, info.length, info.bpp), kOk);
  ASSERT_EQ(loadtga(path.c_str(), &back), kOk);
  EXPECT_EQ(std::memcmp(back.ibuff, image.ibuff, 45), 0);
  if (HaveImageMagick()) {
    Rgba magick;
    ASSERT_TRUE(MagickRgba(path, &magick, "-auto-orient"));
    EXPECT_EQ(CountDifferences(magick, ToRgba(image)), 0);
    EXPECT_EQ(RunCommand("identify -format '%w %h %[compression] %[orientation]' " + ShellQuote(path)),
              "5 3 None BottomLeft");
  }
  freeimage(&back);
  freeimage(&image);

  ASSERT_EQ(cmallocimage(&image, 5, 3, 8), kOk);
  EXPECT_EQ(savetga(dir.File("eight.tga").c_str(), &image, 0), kBadDepth);
  freeimage(&image);
  ASSERT_EQ(cmallocimage(&image, 5, 3, 24), kOk);
  EXPECT_EQ(savetga(dir.File("none/x.tga").c_str(), &image, 0), kCreateError);
  // Neither the refused depth nor the missing directory may leave anything behind, a hidden
  // temporary file included.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"x.tga"});
  freeimage(&image);
}

// A 2 x 1 file of the given type, depth and descriptor, and its pixel bytes as stored.
std::vector<uint8_t> TwoPixels(int type, int depth, uint8_t descriptor, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> b(18, 0);
  b[2] = static_cast<uint8_t>(type);
  b[12] = 2, b[14] = 1, b[16] = static_cast<uint8_t>(depth), b[17] = descriptor;
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(KitTga, AlphaOfThePixels) {
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::array<int, 2> alpha;  // -1: no alpha plane
  } cases[] = {
      {"32 bits", TwoPixels(2, 32, 0x28, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}), {0x80, 255}},
      {"32 bits, right to left", TwoPixels(2, 32, 0x38, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}), {255, 0x80}},
      {"32 bits that give no attribute bits", TwoPixels(2, 32, 0x20, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}), {0x80, 255}},
      {"32 bits, alpha 0 everywhere: opaque", TwoPixels(2, 32, 0x28, {1, 2, 3, 0, 4, 5, 6, 0}), {-1, -1}},
      {"32 bits run-length", TwoPixels(10, 32, 0x28, {0x81, 1, 2, 3, 0x40}), {0x40, 0x40}},
      {"16 bits with an attribute bit", TwoPixels(2, 16, 0x21, {0x1F, 0x80, 0x1F, 0x00}), {255, 0}},
      {"16 bits, no attribute bits", TwoPixels(2, 16, 0x20, {0x1F, 0x80, 0x1F, 0x00}), {-1, -1}},
      {"16-bit grey and alpha", TwoPixels(3, 16, 0x28, {50, 100, 60, 255}), {100, 255}},
      {"24 bits", TwoPixels(2, 24, 0x20, {1, 2, 3, 4, 5, 6}), {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 2, 1, 24), kOk);
    ASSERT_EQ(LoadTgaFromBytes(c.file, &image), kOk);
    if (c.alpha[0] < 0) {
      EXPECT_EQ(image.alpha, nullptr);
    } else {
      ASSERT_NE(image.alpha, nullptr);
      EXPECT_FALSE(image.alphaOverBlack);  // the colours are as stored
      EXPECT_EQ((std::array<int, 2>{image.alpha[0], image.alpha[1]}), c.alpha);
    }
    freeimage(&image);
  }
  // A colour map of 32-bit entries: the alpha by index.
  std::vector<uint8_t> mapped = TwoPixels(1, 8, 0x28, {});
  mapped[1] = 1, mapped[5] = 2, mapped[7] = 32;
  mapped.insert(mapped.end(), {1, 2, 3, 0x40, 4, 5, 6, 0xFF, 1, 0});
  imgdes indexed;
  ASSERT_EQ(cmallocimage(&indexed, 2, 1, 8), kOk);
  ASSERT_EQ(LoadTgaFromBytes(mapped, &indexed), kOk);
  ASSERT_NE(indexed.alpha, nullptr);
  EXPECT_EQ((std::array<int, 2>{indexed.alpha[0], indexed.alpha[1]}), (std::array<int, 2>{255, 0x40}));
  EXPECT_EQ(indexed.palette[0].r, 3);
  freeimage(&indexed);

  // Rows each of one value, opaque and then clear: the plane is made at the second row and holds
  // the first too.
  std::vector<uint8_t> rows = TwoPixels(2, 32, 0x28, {1, 2, 3, 255, 4, 5, 6, 255, 1, 2, 3, 0, 4, 5, 6, 0});
  rows[14] = 2;
  imgdes two;
  ASSERT_EQ(cmallocimage(&two, 2, 2, 24), kOk);
  ASSERT_EQ(LoadTgaFromBytes(rows, &two), kOk);
  ASSERT_NE(two.alpha, nullptr);
  EXPECT_EQ((std::array<int, 4>{two.alpha[0], two.alpha[1], two.alpha[2], two.alpha[3]}),
            (std::array<int, 4>{255, 255, 0, 0}));
  freeimage(&two);

  // Written again: 32 bits with 8 alpha bits, blue, green, red, alpha.
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 2, 1, 24), kOk);
  ASSERT_EQ(LoadTgaFromBytes(cases[0].file, &image), kOk);
  std::vector<uint8_t> b;
  ASSERT_EQ(EncodeTga(image, &b), kOk);
  EXPECT_EQ(b[16], 32);
  EXPECT_EQ(b[17], 8);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18, b.end()), (std::vector<uint8_t>{1, 2, 3, 0x80, 4, 5, 6, 0xFF}));
  freeimage(&image);
}

}  // namespace
}  // namespace velk::kit
