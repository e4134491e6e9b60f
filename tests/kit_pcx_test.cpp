/*
 * Tests the PCX reader and writer on sample files, on files built byte by byte in memory, and on
 * pictures saved and read back. The suite tests hand pcxinfo, loadpcx and CheckPcx to
 * RunConformance, and CheckPcx judges a decoded file by facts chosen from its path. The other
 * tests build a 128-byte header with Header, append coded bytes, and call the in-memory info and
 * load functions directly. Where readers may give an index different colours, the tests compare
 * how the pixels are grouped and not the colours themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "kit/bytes.h"
#include "kit/codecs.h"
#include "kit/memory_codecs.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using namespace velk::kit::testing;

// The red test keeps all the bits above 16, so a hex value over 0xFFFFFF matches no colour.
bool SameRgb(const Rgb& c, uint32_t hex) { return c.r == (hex >> 16) && c.g == ((hex >> 8) & 0xFF) && c.b == (hex & 0xFF); }

// Each palette index of the picture must stand for one colour of the reference: the pixels are in
// the right places whatever colours each reader gave the indices.
bool SamePartition(const Outcome& o, const Rgba& ref) {
  if (o.pixels.width != ref.width || o.pixels.height != ref.height) return false;
  // The check runs one way only: an index may not have two colours, but two indexes may share one.
  // The TST1 file needs this, since its indexes 0 and 1 are both 00AAAA.
  std::map<int, uint32_t> colourOf;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* p = ref.At(x, y);
      uint32_t c = p[0] << 16 | p[1] << 8 | p[2];
      // emplace leaves an existing entry alone and returns it, so each later pixel of an index is
      // compared with the colour its first pixel had.
      if (colourOf.emplace(RawIndex(o, x, y), c).first->second != c) return false;
    }
  // At least two indexes must occur; a picture decoded to a single flat index would otherwise fit
  // a reference of one colour.
  return colourOf.size() > 1;
}

// Facts about the files that come without a rendering, from their suites' own tests.
Verdict CheckPcx(const Expectation& e, const Outcome& o) {
  const std::string& p = e.path;
  // Pixels are numbered along the rows from the top left. In a picture 27 wide, 22 * 27 + 11 is
  // column 11 of row 22.
  auto index = [&](int i) { return RawIndex(o, i % o.pixels.width, i / o.pixels.width); };
  auto pixel = [&](int i, uint32_t hex) {
    const uint8_t* px = o.pixels.At(i % o.pixels.width, i / o.pixels.width);
    return px[0] == (hex >> 16) && px[1] == ((hex >> 8) & 0xFF) && px[2] == (hex & 0xFF);
  };
  bool ok = true;
  // CGA_BW is left out because it is a 1-bit picture without the four-colour palette; it falls
  // through to the end and gets kCompareReference.
  if (p.find("CGA_") != std::string::npos && p.find("CGA_BW") == std::string::npos) {
    // Four colours from the CGA palette: background from the header, then one of the two palettes.
    Rgba ref;
    EXPECT_TRUE(MagickRgba(TestData(e.references[0]), &ref));
    ok = o.depth == 8 && o.colors == 4 && SamePartition(o, ref);
    if (p.find("FSD") != std::string::npos)
      ok = ok && SameRgb(o.palette[0], 0x000000) && SameRgb(o.palette[1], 0x55FFFF) &&
           SameRgb(o.palette[2], 0xFF55FF) && SameRgb(o.palette[3], 0xFFFFFF);
    if (p.find("TST1") != std::string::npos)  // the background is the first foreground colour
      ok = ok && SameRgb(o.palette[0], 0x00AAAA) && SameRgb(o.palette[1], 0x00AAAA) &&
           SameRgb(o.palette[2], 0xAA00AA) && SameRgb(o.palette[3], 0xAAAAAA);
    if (p.find("RGBI") != std::string::npos)
      ok = ok && SameRgb(o.palette[0], 0x0000AA) && SameRgb(o.palette[1], 0x55FF55) &&
           SameRgb(o.palette[2], 0xFF5555) && SameRgb(o.palette[3], 0xFFFF55);
    // The CGA files are settled here by partition and palette, so they return kVerified and not
    // the kCompareReference that the other files get when their facts hold.
    return ok ? Verdict::kVerified : Verdict::kFailed;
  }
  if (p.find("test-bpp1") != std::string::npos)
    ok = o.depth == 1 && index(0) == 0 && index(15) == 1 && index(18) == 1 && index(19) == 1 && index(20) == 1 &&
         index(22 * 27 + 11) == 1;
  if (p.find("test-bpp4") != std::string::npos)
    ok = o.depth == 8 && index(0) == 1 && index(1) == 9 && index(2) == 0 && index(3) == 0 && index(4) == 4 &&
         index(14 * 27 + 9) == 6 && index(25 * 27 + 25) == 7 && SameRgb(o.palette[0], 0x5e3797) &&
         SameRgb(o.palette[15], 0x60b568);
  if (p.find("test-bpp8") != std::string::npos)
    ok = index(0) == 37 && index(3 * 27 + 15) == 60 && index(26 * 27 + 26) == 254 &&
         SameRgb(o.palette[0], 0x461c71) && SameRgb(o.palette[15], 0x414930) && SameRgb(o.palette[219], 0x618ec3);
  if (p.find("test-bpp24") != std::string::npos)
    ok = o.depth == 24 && pixel(0, 0x34539f) && pixel(1, 0x325b96) && pixel(26, 0xa85a78) && pixel(27, 0x2e5499) &&
         pixel(26 * 27 + 26, 0x88b755);
  if (p.find("p_4_planes") != std::string::npos) ok = o.depth == 8 && index(0) == 3;
  if (p.find("pil184") != std::string::npos) {
    ok = o.depth == 1 && o.pixels.width == 447 && o.pixels.height == 144;
    // The pixels are held four bytes apiece, hence the step of 4. Each must be pure black or pure
    // white with equal red, green and blue; ok in the loop condition stops at the first that is
    // not.
    for (size_t i = 0; ok && i < o.pixels.pixels.size(); i += 4) {
      uint8_t v = o.pixels.pixels[i];
      ok = (v == 0 || v == 255) && o.pixels.pixels[i + 1] == v && o.pixels.pixels[i + 2] == v;
    }
  }
  return ok ? Verdict::kCompareReference : Verdict::kFailed;
}

// Both suite tests come through here with a different choice of folders. The passed counts must
// equal the row counts, so a single failing row, whether to decode or to refuse, fails the test.
void CheckPcxSuite(Folders folders) {
  ConformanceTally t = RunConformance(
      "pcx", pcxinfo, loadpcx, [](int bpp) { return bpp; }, {kBadPcx, kBadSize, kBadDepth, kCutShort}, CheckPcx,
      [](const Expectation&) { return 0; }, folders);
  std::printf("%s\n", t.Summary("pcx").c_str());
  EXPECT_EQ(t.decodePassed, t.decodeRows);
  EXPECT_EQ(t.refusePassed, t.refuseRows);
}

TEST(KitPcx, ConformanceSuites) { CheckPcxSuite(Folders::kInRepository); }

TEST(KitPcx, ConformanceFilesOfTheSharedTestData) {
  VELK_SKIP_WITHOUT("pcx-kryptan/");
  CheckPcxSuite(Folders::kSharedOnly);
}

// A header for a picture `width` x `height`; the caller appends the coded rows.
std::vector<uint8_t> Header(int width, int height, int bpp, int planes, int bytesPerLine, int version = 5) {
  // The bytes left at zero include xmin and ymin, so xmax and ymax are width - 1 and height - 1,
  // low byte first. A width of 320 gives 319, stored as 0x3F, 0x01.
  std::vector<uint8_t> h(128, 0);
  h[0] = 0x0A;
  h[1] = static_cast<uint8_t>(version);
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bpp);
  h[8] = static_cast<uint8_t>(width - 1), h[9] = static_cast<uint8_t>((width - 1) >> 8);
  h[10] = static_cast<uint8_t>(height - 1), h[11] = static_cast<uint8_t>((height - 1) >> 8);
  h[65] = static_cast<uint8_t>(planes);
  h[66] = static_cast<uint8_t>(bytesPerLine), h[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  return h;
}

// The reported depth is the one the kit holds the picture in, not the plain product: one bit stays
// 1, 2 or 4 bits in all become 8, and 8 bits in three or four planes become 24.
TEST(KitPcx, InfoReportsBitsTimesPlanes) {
  struct Case {
    const char* file;
    int width, length, bpp;
  } cases[] = {
      {"pcx-kryptan/tiny.pcx", 3, 3, 8},           // 16 colours in 4 planes: 8
      {"zigimg/pcx/test-bpp4.pcx", 27, 27, 8},     // 16 colours in one plane: 8
      {"pillow/pcx/p_4_planes.pcx", 1, 1, 8},
      {"pcx-kryptan/cga/CGA_FSD.PCX", 320, 200, 8},  // 4 colours: held as 8 bits as well
      {"pcx-kryptan/cga/CGA_BW.PCX", 640, 200, 1},
      {"pillow/pcx/pil184.pcx", 447, 144, 1},      // the window does not start at 0, 0
      {"pcx-kryptan/gmarbles.pcx", 141, 99, 8},
      {"pcx-kryptan/marbles.pcx", 143, 101, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A missing file is noted and passed over without ending the test, so the in-memory cases
    // after the loop still run.
    if (!velk::testdata::Available(c.file)) {
      std::printf("%s\n", velk::testdata::MissingNote(c.file).c_str());
      continue;
    }
    FileInfo info;
    ASSERT_EQ(pcxinfo(TestData(c.file).c_str(), &info), kOk);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.length, c.length);
    EXPECT_EQ(info.bpp, c.bpp);
  }
  // 8 bits in 4 planes (red, green, blue, alpha) is held in 24 bits; the alpha plane is not kept.
  std::vector<uint8_t> rgba = Header(1, 1, 8, 4, 2);
  // Each plane's row is 2 bytes, the sample and a pad byte: 10 0 11 0 12 0 13 0. All are below
  // 0xC0, so they stand for themselves and not for runs.
  for (int plane = 0; plane < 4; ++plane) rgba.push_back(uint8_t(10 + plane)), rgba.push_back(0);
  FileInfo info;
  ASSERT_EQ(PcxInfoFromBytes(rgba, rgba.size(), &info), kOk);
  EXPECT_EQ(info.bpp, 24);
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, info.width, info.length, 24), kOk);
  ASSERT_EQ(LoadPcxFromBytes(rgba, &image), kOk);
  EXPECT_EQ(image.ibuff[0], 10);
  EXPECT_EQ(image.ibuff[1], 11);
  EXPECT_EQ(image.ibuff[2], 12);
  freeimage(&image);
  // A window of width 0 is reported, for the caller to refuse.
  std::vector<uint8_t> zero = Header(1, 1, 8, 1, 2);
  // The width is xmax - xmin + 1, here 0 - 1 + 1 = 0. One data byte is added because a file that
  // ends with its header is refused.
  zero[4] = 1;  // xmin 1, xmax 0
  zero.push_back(0);
  ASSERT_EQ(PcxInfoFromBytes(zero, zero.size(), &info), kOk);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(pcxinfo("/nonexistent/x.pcx", &info), kOpenError);
}

TEST(KitPcx, HeaderAndDataFaults) {
  std::vector<uint8_t> good = Header(4, 2, 8, 1, 4);
  for (int i = 0; i < 8; ++i) good.push_back(static_cast<uint8_t>(i));
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  struct Fault {
    const char* what;
    std::vector<uint8_t> bytes;
    // True where the info call must already refuse the file. False where the header is sound and
    // only the coded rows run out, which the loader alone finds.
    bool infoRefuses;
  } faults[] = {
      {"manufacturer", with(0, 0x0B), true},
      {"version 1", with(1, 1), true},
      {"encoding 2", with(2, 2), true},
      {"3 bits", with(3, 3), true},
      {"no planes", with(65, 0), true},
      {"bytes per line 0", with(66, 0), true},
      {"bytes per line short of the width", with(66, 3), true},
      {"xmax before xmin", with(4, 9), true},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 128), true},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), true},
      {"last row missing", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"run code without its byte", [&] { auto b = good; b.back() = 0xC5; return b; }(), false},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    FileInfo info;
    // Refusal must happen exactly when expected: a fault let through fails the test, and so does a
    // cut-short file that is refused too early.
    EXPECT_EQ(PcxInfoFromBytes(f.bytes, f.bytes.size(), &info) == kBadPcx, f.infoRefuses);
    imgdes image;
    // The image takes the size of the good picture and not that from info, which a refused header
    // need not have filled in. The loader is thus shown to refuse bad headers by itself.
    ASSERT_EQ(cmallocimage(&image, 4, 2, 8), kOk);
    // Data that end before the picture does are a file cut short, read as far as they go.
    EXPECT_EQ(LoadPcxFromBytes(f.bytes, &image), f.infoRefuses ? kBadPcx : kCutShort);
    freeimage(&image);
  }
}

TEST(KitPcx, RunsMayCrossRowsAndPlanes) {
  // 3 x 2, 24 bits in three planes of 4 bytes: one run of 24 bytes covers everything.
  std::vector<uint8_t> b = Header(3, 2, 8, 3, 4);
  // The top two bits mark a run and the low six hold its length, at most 63. The 24 bytes are 2
  // rows x 3 planes x 4 bytes.
  b.push_back(0xC0 | 24);
  b.push_back(0x77);
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
  ASSERT_EQ(LoadPcxFromBytes(b, &image), kOk);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(image.ibuff[i], 0x77);
  // Planes: red, green, blue of each row in turn.
  b = Header(3, 1, 8, 3, 4);
  for (uint8_t v : {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}) b.push_back(v);
  imgdes one;
  ASSERT_EQ(cmallocimage(&one, 3, 1, 24), kOk);
  ASSERT_EQ(LoadPcxFromBytes(b, &one), kOk);
  // Pixel 0 takes the first byte of each plane, 1, 4, 7. The fourth byte of each plane is padding
  // and must not appear.
  const uint8_t want[] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  EXPECT_EQ(std::memcmp(one.ibuff, want, 9), 0);
  freeimage(&one);
  freeimage(&image);
}

TEST(KitPcx, WriterLayout) {
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 5, 2, 8), kOk);
  const uint8_t pixels[] = {0xC1, 7, 7, 7, 0, 1, 2, 3, 4, 5};
  std::memcpy(image.ibuff, pixels, 10);
  // Red and blue change with the index, so the entry for 200 can be told from its neighbours
  // below: red 200, blue 255 - 200 = 55.
  for (int i = 0; i < 256; ++i) image.palette[i] = {static_cast<uint8_t>(i), 1, static_cast<uint8_t>(255 - i)};
  std::vector<uint8_t> b;
  ASSERT_EQ(EncodePcx(image, &b), kOk);
  EXPECT_EQ(b[0], 0x0A);
  EXPECT_EQ(b[1], 5);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 8);
  EXPECT_EQ(Le16(&b[8]), 4);
  EXPECT_EQ(Le16(&b[10]), 1);
  EXPECT_EQ(b[65], 1);
  EXPECT_EQ(Le16(&b[66]), 6);  // even
  // Row 0: a byte of 0xC0 or more always goes as a run; equal bytes as one run; the pad byte.
  const uint8_t row0[] = {0xC1, 0xC1, 0xC3, 7, 0xC2, 0};
  EXPECT_EQ(std::memcmp(&b[128], row0, sizeof row0), 0);
  // Header, 6 coded bytes for row 0, 6 literal bytes for row 1 (1 2 3 4 5 and the pad), then the
  // marker 0x0C and 256 colours of 3 bytes.
  ASSERT_EQ(b.size(), 128u + 6 + 6 + 769);
  EXPECT_EQ(b[b.size() - 769], 0x0C);
  EXPECT_EQ(b[b.size() - 768 + 3 * 200], 200);
  EXPECT_EQ(b[b.size() - 768 + 3 * 200 + 2], 55);
  freeimage(&image);

  ASSERT_EQ(cmallocimage(&image, 9, 1, 1), kOk);
  image.ibuff[0] = 0xFF, image.ibuff[1] = 0xFF;  // the bits past the width are not written
  // The vector still holds the previous file; the size checked below shows that EncodePcx replaces
  // its contents and does not append.
  ASSERT_EQ(EncodePcx(image, &b), kOk);
  EXPECT_EQ(Le16(&b[66]), 2);
  // Nine pixels fill one byte and the top bit of the next. FF needs a run of one; the second byte
  // is masked to 80, which is below C0 and goes as it is.
  const uint8_t mono[] = {0xC1, 0xFF, 0x80};
  ASSERT_EQ(b.size(), 128u + sizeof mono);  // no palette block for 1 bit
  EXPECT_EQ(std::memcmp(&b[128], mono, sizeof mono), 0);
  freeimage(&image);
}

TEST(KitPcx, RoundTripsThroughOurReaderAndImageMagick) {
  TempDir dir;
  for (int bpp : {1, 8}) {
    SCOPED_TRACE(bpp);
    int width = bpp == 1 ? 13 : 5, height = 3;
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, width, height, bpp), kOk);
    // The values start 200, 237, 18, so the rows mix bytes that need a run code with bytes that do
    // not.
    for (size_t i = 0; i < image.bytesPerRow * height; ++i) image.ibuff[i] = static_cast<uint8_t>(i * 37 + 200);
    if (bpp == 1) {
      // 13 pixels use the top 5 bits of the second byte. The spare 3 are cleared because the
      // writer drops them and the memcmp below compares whole bytes.
      for (int y = 0; y < height; ++y) image.Row(y)[1] &= 0xF8;
    }
    for (int i = 0; i < 256; ++i) image.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), 9};
    // With black at 0 and white at 1 the writer has no reason to flip the bits, so they can be
    // compared unchanged.
    if (bpp == 1) image.palette[0] = {0, 0, 0}, image.palette[1] = {255, 255, 255};
    std::string path = dir.File("x.pcx");
    ASSERT_EQ(savepcx(path.c_str(), &image), kOk);
    FileInfo info;
    ASSERT_EQ(pcxinfo(path.c_str(), &info), kOk);
    EXPECT_EQ(info.bpp, bpp);
    imgdes back;
    ASSERT_EQ(cmallocimage(&back, info.width, info.length, bpp), kOk);
    ASSERT_EQ(loadpcx(path.c_str(), &back), kOk);
    EXPECT_EQ(std::memcmp(back.ibuff, image.ibuff, image.bytesPerRow * height), 0);
    if (bpp == 8) {
      EXPECT_EQ(std::memcmp(back.palette, image.palette, sizeof image.palette), 0);
    }
    if (HaveImageMagick()) {
      Rgba magick;
      ASSERT_TRUE(MagickRgba(path, &magick));
      if (bpp == 8) {
        EXPECT_EQ(CountDifferences(magick, ToRgba(image)), 0);
      } else {
        // Readers disagree on the colours of a 1-bit file (ImageMagick draws 1 as black); the
        // pixels must still split the same way.
        std::map<int, uint32_t> colourOf;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const uint8_t* p = magick.At(x, y);
            uint32_t c = p[0] << 16 | p[1] << 8 | p[2];
            int bit = (image.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
            EXPECT_EQ(colourOf.emplace(bit, c).first->second, c) << x << "," << y;
          }
        EXPECT_EQ(colourOf.size(), 2u);
      }
    }
    freeimage(&back);
    freeimage(&image);
  }
  // A 1-bit picture drawn white on black keeps its looks: the file stores black as 0.
  imgdes inverse;
  ASSERT_EQ(cmallocimage(&inverse, 10, 2, 1), kOk);
  // Rows are 2 bytes, so ibuff[2] starts row 1. Index 0 is the light colour, so every bit is
  // flipped on saving: 81 becomes 7E, 7E becomes 81, and the empty second byte becomes C0, as only
  // its top two bits are pixels.
  inverse.ibuff[0] = 0x81, inverse.ibuff[2] = 0x7E;
  inverse.palette[0] = {250, 250, 250}, inverse.palette[1] = {5, 5, 5};
  std::string path = dir.File("x.pcx");
  ASSERT_EQ(savepcx(path.c_str(), &inverse), kOk);
  imgdes back;
  ASSERT_EQ(cmallocimage(&back, 10, 2, 1), kOk);
  ASSERT_EQ(loadpcx(path.c_str(), &back), kOk);
  EXPECT_EQ(back.ibuff[0], 0x7E);
  EXPECT_EQ(back.ibuff[1], 0xC0);
  EXPECT_EQ(back.ibuff[2], 0x81);
  freeimage(&back);
  freeimage(&inverse);

  imgdes rgb;
  ASSERT_EQ(cmallocimage(&rgb, 4, 4, 24), kOk);
  EXPECT_EQ(savepcx(dir.File("rgb.pcx").c_str(), &rgb), kBadDepth);
  // The folder does not exist, yet the answer is still kBadDepth: the depth is checked before the
  // file is created.
  EXPECT_EQ(savepcx(dir.File("none/x.pcx").c_str(), &rgb), kBadDepth);
  // Passing the image off as 8 bits gets it past the depth check to the failing create. The 24-bit
  // buffer is larger than 8 bits need, and the true depth is put back before the image is freed.
  rgb.bpp = 8;
  EXPECT_EQ(savepcx(dir.File("none/x.pcx").c_str(), &rgb), kCreateError);
  rgb.bpp = 24;
  // Only the file from the earlier saves remains; the refused saves left nothing behind, not even
  // an empty rgb.pcx.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"x.pcx"});
  freeimage(&rgb);
}

}  // namespace
}  // namespace velk::kit
