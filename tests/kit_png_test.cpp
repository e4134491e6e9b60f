// The PNG reader and writer: every colour type and depth, interlaced, against ImageMagick's decode
// of the same files; damaged, cut-short, huge and animated files; what the writer makes.
#include <zlib.h>

#include <array>

#include "kit/png_codec.h"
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
  return testing::LoadFromBytes(PngInfoFromBytes, LoadPngFromBytes, file, image);
}

// A chunk: length, type, data, CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  const uint32_t n = static_cast<uint32_t>(data.size());
  c = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, static_cast<uInt>(c.size() - 4));
  c.insert(c.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  return c;
}

std::vector<uint8_t> Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A PNG made of its chunks: IHDR of the given facts, then `middle`, then IDAT of the raw rows.
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType,
                             const std::vector<uint8_t>& rows, const std::vector<uint8_t>& middle = {}) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr = Be32(w);
  for (uint8_t b : Be32(h)) ihdr.push_back(b);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  for (uint8_t b : Chunk("IHDR", ihdr)) png.push_back(b);
  png.insert(png.end(), middle.begin(), middle.end());
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(size);
  for (uint8_t b : Chunk("IDAT", packed)) png.push_back(b);
  for (uint8_t b : Chunk("IEND", {})) png.push_back(b);
  return png;
}

TEST(KitPng, EveryColourTypeAndDepthAsImageMagickDecodesIt) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string grey = "-size 13x7 gradient:black-white -colorspace Gray";
  const std::string rgb = "-size 13x7 gradient:red-blue";
  const std::string rgba = "-size 13x7 gradient:'rgba(255,0,0,0.1)'-'rgba(0,90,255,0.9)'";
  const std::string greyAlpha = "-size 13x7 gradient:'rgba(0,0,0,0.2)'-'rgba(255,255,255,1)' -colorspace Gray";
  struct Case {
    std::string source;
    int colourType, depth;
    bool interlaced;
    int bpp;  // what the kit holds it in
  } cases[] = {
      {grey, 0, 1, false, 1},          {grey, 0, 2, false, 8},          {grey, 0, 4, true, 8},
      {grey, 0, 8, false, 8},          {grey, 0, 16, true, 8},          {greyAlpha, 4, 8, false, 8},
      {greyAlpha, 4, 16, true, 8},     {"-size 13x7 pattern:checkerboard -fill red -opaque black", 3, 1, false, 1}, {rgb + " -colors 4", 3, 2, true, 8},
      {rgb + " -colors 16", 3, 4, false, 8}, {rgb, 3, 8, true, 8}, {rgb, 2, 8, false, 24},
      {rgb, 2, 16, true, 24},          {rgba, 6, 8, true, 24},          {rgba, 6, 16, false, 24},
      {rgba + " -colors 8", 3, 8, false, 8},  // a palette with its transparency (tRNS)
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = dir.File("case" + std::to_string(n++) + ".png");
    SCOPED_TRACE(file + ": " + c.source);
    bool ok = false;
    RunCommand("convert " + c.source + " -define png:color-type=" + std::to_string(c.colourType) +
                   " -define png:bit-depth=" + std::to_string(c.depth) + (c.interlaced ? " -interlace PNG " : " ") +
                   ShellQuote(file) + " 2>/dev/null",
               &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 33u);
    ASSERT_EQ(bytes[25], c.colourType) << "ImageMagick wrote another colour type";
    ASSERT_EQ(bytes[24], c.depth) << "ImageMagick wrote another depth";
    ASSERT_EQ(bytes[28], c.interlaced ? 1 : 0);
    imgdes image;
    ASSERT_EQ(Load(bytes, &image), kOk);
    EXPECT_EQ(image.bpp, c.bpp);
    Rgba reference;
    ASSERT_TRUE(MagickRgba(file, &reference, "-background black -alpha remove -alpha off"));
    // Transparency is laid over black, 16 bits rounded to 8: ImageMagick's rounding may differ by one
    // there; everything else is exact.
    const bool rounded = c.depth == 16 || c.colourType >= 4 || &c == &cases[15];
    EXPECT_EQ(testing::CountDifferences(ToRgba(image), reference, rounded ? 1 : 0), 0);
    freeimage(&image);
  }
}

TEST(KitPng, DamagedCutShortHugeAndAnimatedFiles) {
  // A 3 x 2 RGB picture, rows with filter byte 0.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 2; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 3; ++x) rows.insert(rows.end(), {uint8_t(40 * x), uint8_t(100 * y), 7});
  }
  const std::vector<uint8_t> good = MakePng(3, 2, 8, 2, rows);
  imgdes image;
  ASSERT_EQ(Load(good, &image), kOk);
  EXPECT_EQ(image.Row(1)[3], 40);
  EXPECT_EQ(image.Row(1)[4], 100);
  freeimage(&image);

  // A bad CRC in IHDR, in IDAT; a wrong signature; every cut of the file.
  std::vector<uint8_t> badHeader = good, badData = good, badSignature = good;
  badHeader[29] ^= 1;
  badData[badData.size() - 13] ^= 1;  // IDAT's CRC, just before IEND's 12 bytes
  badSignature[1] = 'Q';
  for (const auto& bad : {badHeader, badData, badSignature}) EXPECT_EQ(Load(bad, &image), kBadPng);
  for (size_t cut = 0; cut < good.size() - 12; ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
    FileInfo info;
    if (PngInfoFromBytes(part, part.size(), &info) != kOk) continue;
    ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
    EXPECT_EQ(LoadPngFromBytes(part, &image), kBadPng) << cut;
    freeimage(&image);
  }

  // 100000 x 100000 in well under 1 KB: the header says so, and the program's sizes refuse it
  // before anything is allocated; the loader refuses it too whatever image it is handed.
  const std::vector<uint8_t> huge = MakePng(100000, 100000, 8, 2, std::vector<uint8_t>(200, 0));
  ASSERT_LT(huge.size(), 1024u);
  FileInfo info;
  ASSERT_EQ(PngInfoFromBytes(huge, huge.size(), &info), kOk);
  EXPECT_EQ(info.width, 100000);
  ASSERT_EQ(cmallocimage(&image, 3, 2, 24), kOk);
  EXPECT_NE(LoadPngFromBytes(huge, &image), kOk);
  freeimage(&image);

  // An APNG: acTL and fcTL before the default image, a further frame (fdAT) after it.
  std::vector<uint8_t> middle = Chunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0});
  for (uint8_t b : Chunk("fcTL", std::vector<uint8_t>(26, 0))) middle.push_back(b);
  std::vector<uint8_t> apng = MakePng(3, 2, 8, 2, rows, middle);
  std::vector<uint8_t> frame = Chunk("fdAT", {0, 0, 0, 2, 1, 2, 3, 4});
  apng.insert(apng.end() - 12, frame.begin(), frame.end());
  ASSERT_EQ(Load(apng, &image), kOk);
  EXPECT_EQ(image.Row(1)[3], 40);
  freeimage(&image);

  // Palette indexes past the palette: the picture loads, those pixels black.
  std::vector<uint8_t> palette = Chunk("PLTE", {255, 0, 0, 0, 255, 0});
  const std::vector<uint8_t> indexed = MakePng(3, 1, 8, 3, {0, 1, 0, 9}, palette);
  ASSERT_EQ(Load(indexed, &image), kOk);
  Rgba pixels = ToRgba(image);
  EXPECT_EQ(pixels.At(0, 0)[1], 255);
  EXPECT_EQ(pixels.At(2, 0)[0], 0);
  EXPECT_EQ(pixels.At(2, 0)[1], 0);
  freeimage(&image);
}

TEST(KitPng, OneFullyTransparentColourIsKeptAsTheTransparentIndex) {
  // A palette of three with the second fully transparent; a grey picture with a transparent grey;
  // a palette with a half-transparent colour, which is laid over black instead.
  const std::vector<uint8_t> palette = Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255});
  std::vector<uint8_t> middle = palette;
  for (uint8_t b : Chunk("tRNS", {255, 0})) middle.push_back(b);
  std::vector<uint8_t> half = palette;
  for (uint8_t b : Chunk("tRNS", {255, 128})) half.push_back(b);
  std::vector<uint8_t> tooLong = palette;  // more alphas than colours: libpng drops the chunk
  for (uint8_t b : Chunk("tRNS", {255, 128, 0, 0, 0})) tooLong.push_back(b);
  struct Case {
    std::vector<uint8_t> file;
    int transparent;
    Rgb second;                  // the colour of index 1
    std::array<int, 3> alpha;    // the alpha plane, -1: none
  } cases[] = {
      {MakePng(3, 1, 8, 3, {0, 0, 1, 2}, middle), 1, {0, 255, 0}, {-1}},
      {MakePng(3, 1, 8, 0, {0, 0, 1, 2}, Chunk("tRNS", {0, 1})), 1, {1, 1, 1}, {-1}},
      {MakePng(3, 1, 8, 3, {0, 0, 1, 2}, half), -1, {0, 128, 0}, {255, 128, 255}},
      {MakePng(3, 1, 8, 3, {0, 0, 1, 2}, tooLong), -1, {0, 255, 0}, {-1}},
      // Grey and alpha: the greys laid over black, the alpha in the plane.
      {MakePng(3, 1, 8, 4, {0, 200, 128, 1, 255, 0, 0}), -1, {1, 1, 1}, {128, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transparent);
    imgdes image;
    ASSERT_EQ(Load(c.file, &image), kOk);
    EXPECT_EQ(image.transparent, c.transparent);
    EXPECT_EQ(image.palette[image.Row(0)[1]].g, c.second.g);
    if (c.alpha[0] < 0) {
      EXPECT_EQ(image.alpha, nullptr);
    } else {
      ASSERT_NE(image.alpha, nullptr);
      EXPECT_TRUE(image.alphaOverBlack);
      EXPECT_EQ((std::array<int, 3>{image.alpha[0], image.alpha[1], image.alpha[2]}), c.alpha);
    }
    // Written again, the index stays transparent.
    std::vector<uint8_t> again;
    ASSERT_EQ(EncodePng(image, &again), kOk);
    imgdes back;
    ASSERT_EQ(Load(again, &back), kOk);
    EXPECT_EQ(back.transparent, c.transparent);
    EXPECT_EQ(testing::CountDifferences(ToRgba(back), ToRgba(image)), 0);
    freeimage(&back);
    freeimage(&image);
  }
  // A clear grey that the image cannot keep as its index: of a 1-bit picture (held in 1 bit), and
  // of a 16-bit one, told by its 16-bit value (0x1235 is not clear, though it is 18 in 8 bits too).
  const struct {
    std::vector<uint8_t> file;
    std::array<int, 3> alpha;
  } greys[] = {
      {MakePng(3, 1, 1, 0, {0, 0x40}, Chunk("tRNS", {0, 1})), {255, 0, 255}},
      {MakePng(3, 1, 16, 0, {0, 0x12, 0x34, 0xAB, 0xCD, 0x12, 0x35}, Chunk("tRNS", {0x12, 0x34})), {0, 255, 255}},
  };
  for (const auto& g : greys) {
    imgdes image;
    ASSERT_EQ(Load(g.file, &image), kOk);
    EXPECT_EQ(image.transparent, -1);
    ASSERT_NE(image.alpha, nullptr);
    EXPECT_EQ((std::array<int, 3>{image.alpha[0], image.alpha[1], image.alpha[2]}), g.alpha);
    freeimage(&image);
  }
}

TEST(KitPng, WritesTheSmallestLosslessForm) {
  // A picture of at most 256 colours is a palette of the fewest bits that hold them, whatever depth
  // it is held in; more colours are RGB.
  struct Case {
    int bpp, colours;  // colours: distinct values the picture is made of
    int colourType, depth, backBpp;
  } cases[] = {
      {1, 2, 3, 1, 1},   {8, 3, 3, 2, 8},    {8, 16, 3, 4, 8},  {8, 200, 3, 8, 8},
      {24, 2, 3, 1, 1},  {24, 256, 3, 8, 8}, {24, 257, 2, 8, 24}, {24, 4000, 2, 8, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bpp) + " bits, " + std::to_string(c.colours) + " colours");
    imgdes image;
    ASSERT_EQ(cmallocimage(&image, 80, 60, c.bpp), kOk);
    for (int i = 0; i < 256; ++i) image.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    image.colors = c.bpp == 24 ? 0 : c.colours;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const int v = (y * 80 + x) % c.colours;
        uint8_t* row = image.Row(y);
        if (c.bpp == 1)
          row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (v << (7 - (x & 7))));
        else if (c.bpp == 8)
          row[x] = static_cast<uint8_t>(v);
        else
          row[3 * x] = static_cast<uint8_t>(v), row[3 * x + 1] = static_cast<uint8_t>(v >> 8), row[3 * x + 2] = 9;
      }
    std::vector<uint8_t> file;
    ASSERT_EQ(EncodePng(image, &file), kOk);
    EXPECT_EQ(file[25], c.colourType);
    EXPECT_EQ(file[24], c.depth);
    imgdes back;
    ASSERT_EQ(Load(file, &back), kOk);
    EXPECT_EQ(back.bpp, c.backBpp);
    EXPECT_EQ(testing::CountDifferences(ToRgba(back), ToRgba(image)), 0);
    freeimage(&back);
    freeimage(&image);
  }
  // An index past the palette in use still has its colour.
  imgdes image;
  ASSERT_EQ(cmallocimage(&image, 4, 1, 8), kOk);
  image.palette[7] = {1, 2, 3};
  image.colors = 2;
  image.Row(0)[3] = 7;
  std::vector<uint8_t> file;
  ASSERT_EQ(EncodePng(image, &file), kOk);
  imgdes back;
  ASSERT_EQ(Load(file, &back), kOk);
  EXPECT_EQ(testing::CountDifferences(ToRgba(back), ToRgba(image)), 0);
  freeimage(&back);
  freeimage(&image);
}

}  // namespace
}  // namespace velk::kit
