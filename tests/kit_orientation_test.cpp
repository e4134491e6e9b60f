// Pictures stored sideways or mirrored: the EXIF reader on honest and lying blocks, the turns
// themselves at every depth, and JPEG and TIFF files of every orientation loaded and previewed
// upright as ImageMagick's -auto-orient shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit/orientation.h"
#include "kit/thumbnail.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using testing::HaveImageMagick;
using testing::MagickRgba;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;

// An APP1 payload: "Exif\0\0", a TIFF header in either byte order and a first directory of the
// given entries (tag, type, count, value), each value held in the entry.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};
std::vector<uint8_t> ExifBlock(bool big, const std::vector<Entry>& entries, uint32_t directory = 8,
                               int countField = -1) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint32_t v) {
    if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto u32 = [&](uint32_t v) {
    if (big) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  b.push_back(big ? 'M' : 'I');
  b.push_back(big ? 'M' : 'I');
  u16(42);
  u32(directory);
  u16(countField >= 0 ? static_cast<uint32_t>(countField) : static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == 3) {
      u16(e.value);
      u16(0);
    } else {
      u32(e.value);
    }
  }
  u32(8);  // the next directory points back at the first: never followed
  return b;
}

int Orientation(const std::vector<uint8_t>& block) { return ExifOrientation(Bytes(block.data(), block.size())); }

TEST(ExifOrientation, ReadFromEitherByteOrderAmongOtherEntries) {
  for (bool big : {false, true})
    for (uint32_t o = 1; o <= 8; ++o) {
      EXPECT_EQ(Orientation(ExifBlock(big, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, o}, {0x8769, 4, 1, 100}})),
                static_cast<int>(o))
          << big;
      EXPECT_EQ(Orientation(ExifBlock(big, {{0x0112, 4, 1, o}})), static_cast<int>(o));  // as a LONG
    }
}

TEST(ExifOrientation, DamagedOrLyingBlocksGiveUpright) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"orientation 0", ExifBlock(false, {{0x0112, 3, 1, 0}})},
      {"orientation 9", ExifBlock(true, {{0x0112, 3, 1, 9}})},
      {"orientation 65535", ExifBlock(false, {{0x0112, 3, 1, 65535}})},
      {"a huge LONG", ExifBlock(false, {{0x0112, 4, 1, 0x80000006u}})},
      {"two values", ExifBlock(false, {{0x0112, 3, 2, 6}})},
      {"a huge count of values", ExifBlock(false, {{0x0112, 3, 0xFFFFFFFFu, 6}})},
      {"a text", ExifBlock(false, {{0x0112, 2, 1, 6}})},
      {"no entries", ExifBlock(false, {})},
      {"a directory past the end", ExifBlock(false, {{0x0112, 3, 1, 6}}, 0xFFFFFFF0u)},
      {"a directory inside the header", ExifBlock(false, {{0x0112, 3, 1, 6}}, 2)},
      {"more entries than the block holds", ExifBlock(false, {{0x0112, 3, 1, 1}}, 8, 0xFFFF)},
      {"not a TIFF header", [] {
         auto b = ExifBlock(false, {{0x0112, 3, 1, 6}});
         b[6] = 'X';
         return b;
       }()},
      {"not EXIF", [] {
         auto b = ExifBlock(false, {{0x0112, 3, 1, 6}});
         b[0] = 'e';
         return b;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(Orientation(c.block), 1) << c.what;
  // An entry that lies wholly inside a larger count is still found; one cut off is not.
  EXPECT_EQ(Orientation(ExifBlock(false, {{0x0112, 3, 1, 6}}, 8, 0xFFFF)), 6);
  auto block = ExifBlock(true, {{0x0100, 4, 1, 640}, {0x0112, 3, 1, 8}});
  for (size_t n = 0; n < block.size(); ++n) {
    int o = ExifOrientation(Bytes(block.data(), n));  // every cut is read inside its bytes (ASan)
    EXPECT_TRUE(o == 1 || (o == 8 && n >= 6 + 8 + 2 + 24)) << n;
  }
}

// The 3 x 2 picture  a b c / d e f  as each orientation stores it, read back upright.
TEST(OrientImage, EveryOrientationAtEveryDepth) {
  // What the upright picture is for a stored  0 1 2 / 3 4 5  under each orientation.
  const struct {
    int orientation, width, height;
    std::vector<uint8_t> upright;
  } cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}}, {0, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    for (int bpp : {8, 24, 1}) {
      imgdes stored, upright;
      ASSERT_EQ(cmallocimage(&stored, 3, 2, bpp), 0);
      ASSERT_EQ(cmallocimage(&upright, c.width, c.height, bpp), 0);
      // The value of a pixel, written and read at the depth: for 1 bit, each of its bits in turn.
      for (int bit = 0; bit < (bpp == 1 ? 3 : 1); ++bit) {
        auto set = [&](imgdes& im, int x, int y, uint8_t v) {
          if (bpp == 1) {
            uint8_t& byte = im.Row(y)[x >> 3];
            byte = static_cast<uint8_t>(((v >> bit) & 1) ? byte | (0x80 >> (x & 7)) : byte & ~(0x80 >> (x & 7)));
          } else if (bpp == 8) {
            im.Row(y)[x] = v;
          } else {
            for (int k = 0; k < 3; ++k) im.Row(y)[3 * x + k] = static_cast<uint8_t>(v * 10 + k);
          }
        };
        auto get = [&](const imgdes& im, int x, int y) -> int {
          if (bpp == 1) return (im.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
          if (bpp == 8) return im.Row(y)[x];
          const uint8_t* p = im.Row(y) + 3 * x;
          return p[1] == p[0] + 1 && p[2] == p[0] + 2 ? p[0] / 10 : -1;
        };
        for (int i = 0; i < 6; ++i) set(stored, i % 3, i / 3, static_cast<uint8_t>(i));
        stored.palette[7] = {1, 2, 3};
        ASSERT_EQ(OrientImage(stored, c.orientation, &upright), 0);
        for (int i = 0; i < 6; ++i) {
          int want = bpp == 1 ? (c.upright[static_cast<size_t>(i)] >> bit) & 1 : c.upright[static_cast<size_t>(i)];
          EXPECT_EQ(get(upright, i % c.width, i / c.width), want)
              << "orientation " << c.orientation << " depth " << bpp << " pixel " << i;
        }
        EXPECT_EQ(upright.palette[7].b, 3);
      }
      // The upright image must have the upright size.
      imgdes wrong;
      ASSERT_EQ(cmallocimage(&wrong, 3, 2, bpp), 0);
      EXPECT_EQ(OrientImage(stored, c.orientation, &wrong), c.width == 3 ? 0 : kBadSize);
      freeimage(&wrong);
      freeimage(&stored);
      freeimage(&upright);
    }
  }
  std::vector<uint8_t> rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
  int w = 3, h = 2;
  OrientRgb(&rgb, &w, &h, 6);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{4, 4, 4, 1, 1, 1, 5, 5, 5, 2, 2, 2, 6, 6, 6, 3, 3, 3}));
}

// JPEG (exiftool) and TIFF (tiffset) files of each orientation, from one picture with a coloured
// block in three corners: loaded upright, pixel for pixel as ImageMagick turns them, and the
// preview upright too.
TEST(Orientation, CameraAndScannerFilesLoadAndPreviewUpright) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  bool haveTools = false;
  RunCommand("command -v exiftool && command -v tiffset && command -v cjpeg", &haveTools);
  if (!haveTools) GTEST_SKIP() << "exiftool, tiffset or cjpeg is missing";
  TempDir dir;
  const std::string base = dir.File("base.ppm");
  bool ok = false;
  RunCommand("convert -size 40x30 xc:gray50 -fill red -draw 'rectangle 0,0 9,9' -fill lime -draw 'rectangle 30,0 39,9'"
             " -fill blue -draw 'rectangle 0,20 9,29' -depth 8 " + ShellQuote(base) +
                 " && cjpeg -quality 100 " + ShellQuote(base) + " > " + ShellQuote(dir.File("o.jpg")) +
                 " && convert " + ShellQuote(base) + " -compress lzw " + ShellQuote(dir.File("o.tif")) +
                 " && convert " + ShellQuote(base) + " -colorspace CMYK " + ShellQuote(dir.File("c.tif")) +
                 " && convert " + ShellQuote(base) + " -monochrome -compress group4 " + ShellQuote(dir.File("g.tif")),
             &ok);
  ASSERT_TRUE(ok);
  struct Kind {
    const char* name;
    GraphicType type;
    testing::InfoOp info;
    testing::LoadOp load;
  } kinds[] = {{"o.jpg", kJpg, jpeginfo, loadjpg}, {"o.tif", kTif, tiffinfo, loadtif},
               {"c.tif", kTif, tiffinfo, loadtif}, {"g.tif", kTif, tiffinfo, loadtif}};
  for (const Kind& kind : kinds)
    for (int o = 1; o <= 8; ++o) {
      const std::string path = dir.File(std::to_string(o) + kind.name);
      RunCommand("cp " + ShellQuote(dir.File(kind.name)) + " " + ShellQuote(path) + " && " +
                     (kind.type == kJpg ? "exiftool -q -overwrite_original -n -Orientation=" + std::to_string(o) + " "
                                        : "tiffset -s 274 " + std::to_string(o) + " ") +
                     ShellQuote(path),
                 &ok);
      ASSERT_TRUE(ok) << path;
      testing::Outcome got = testing::DecodeFile(path, kind.info, kind.load, [](int bpp) { return bpp; });
      ASSERT_TRUE(got.accepted) << path << " " << got.code;
      testing::Rgba want;
      ASSERT_TRUE(MagickRgba(path, &want, "-auto-orient -colorspace sRGB"));
      EXPECT_EQ(testing::CountDifferences(got.pixels, want, kind.type == kJpg ? 8 : 0), 0) << path;

      std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
      Thumbnail t;
      ASSERT_EQ(MakeThumbnail(Bytes(bytes.data(), bytes.size()), kind.type, 20, 20, nullptr, &t), 0) << path;
      EXPECT_EQ(t.info.width, got.info.width) << path;
      bool swapped = o >= 5;
      ASSERT_EQ(t.width, swapped ? 15 : 20) << path;
      ASSERT_EQ(t.height, swapped ? 20 : 15) << path;
      // The preview's corners hold the upright picture's corner colours.
      for (auto [x, y] : {std::pair{0, 0}, {t.width - 1, 0}, {0, t.height - 1}, {t.width - 1, t.height - 1}}) {
        const uint8_t* p = &t.rgb[(static_cast<size_t>(y) * t.width + x) * 3];
        const uint8_t* q = want.At(x * (want.width - 1) / (t.width - 1), y * (want.height - 1) / (t.height - 1));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 48) << path << " corner " << x << "," << y;
      }
    }
}

}  // namespace
}  // namespace velk::kit
