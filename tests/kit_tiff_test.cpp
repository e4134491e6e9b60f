#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit_gif_jpeg_tiff_support.h"

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

Rgba TiffReference(const std::string& ref, const std::string&, int*, int*) {
  if (!HaveConvert()) return {};
  return DecodeWithConvert(ref);
}

// Colour layouts that the kit takes as 8-bit (four samples, 16-bit samples ...) are reduced to 256
// colours on loading, so they match their references only approximately.
bool ReducedToPalette(const std::string& file) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return false;
  uint16_t samples = 1, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFClose(tif);
  return samples >= 3 || photometric == PHOTOMETRIC_RGB;
}

// Inputs the suites expect to be decoded that this reader refuses, and why.
const char* const kRefusedOnPurpose[][2] = {
    {"libtiff/images/testfax3_bug54_1dnoEOL.tif",
     "libtiff 4.5.0 fails every strip of it (its reference comes from a newer libtiff)"},
    {"libtiff/images/testfax3_bug_513.tiff", "damaged G3 data: libtiff reports an overflow in line 0"},
};

bool RefusedOnPurpose(const std::string& path) {
  for (const auto& r : kRefusedOnPurpose)
    if (path == r[0]) return true;
  return false;
}

TEST(TiffSuite, DecodesTheGoodAndRefusesTheBadSafely) {
  int compared = 0;
  for (const Outcome& o : RunSuite("tiff", tiffinfo, loadtif, TiffReference)) {
    SCOPED_TRACE(o.Describe());
    if (o.row.expect == "refuse") {
      EXPECT_NE(o.code, kOk);
      continue;
    }
    if (o.row.expect == "decode" && !RefusedOnPurpose(o.row.path)) {
      EXPECT_EQ(o.code, kOk);
    }
    if (o.code != kOk || !o.compared) continue;
    ++compared;
    if (o.bpp == 8 && ReducedToPalette(Data(o.row.path))) {
      EXPECT_GE(o.difference.psnr, 32.0);
    } else if (o.row.note.find("16 bits/sample") != std::string::npos ||
               o.row.note.find("16-bit") != std::string::npos) {
      EXPECT_LE(o.difference.maxDiff, 1);
    } else {
      EXPECT_EQ(o.difference.maxDiff, 0);
    }
  }
  if (HaveConvert()) {
    EXPECT_GE(compared, 29);
  }
}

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
      {"libtiff/images/rgb-3c-16b.tiff", 157, 151, 8},     // 16-bit samples: not 24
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
  std::vector<uint8_t> header = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};  // IFD far past the end
  std::string file = TempDir() + "/bad-offset.tif";
  WriteBytes(file, header);
  EXPECT_EQ(tiffinfo(file.c_str(), &info), kBadTiff);
}

TEST(TiffLoad, PalettesOfFewBitsAndSizeChecks) {
  std::unique_ptr<Image> image;
  ASSERT_EQ(InfoAndLoad(Data("libtiff/images/palette-1c-4b.tiff"), tiffinfo, loadtif, &image),
            kOk);
  EXPECT_EQ(image->d.bpp, 8);
  EXPECT_EQ(image->d.colors, 16);
  int highest = 0;
  for (int y = 0; y < image->d.length; ++y)
    for (int x = 0; x < image->d.width; ++x) highest = std::max<int>(highest, image->d.Row(y)[x]);
  EXPECT_LT(highest, 16);
  if (HaveConvert()) {
    Difference d =
        Compare(Render(image->d), DecodeWithConvert(Data("libtiff/images/palette-1c-4b.tiff")));
    ASSERT_TRUE(d.comparable);
    EXPECT_LE(d.maxDiff, 1);  // decoders take 16-bit map entries to 8 bits slightly differently
  }
  Image wrongSize(157, 150, 8), wrongDepth(157, 151, 24);
  EXPECT_EQ(loadtif(Data("libtiff/images/palette-1c-4b.tiff").c_str(), &wrongSize.d), kBadSize);
  EXPECT_EQ(loadtif(Data("libtiff/images/palette-1c-4b.tiff").c_str(), &wrongDepth.d), kBadDepth);
}

// Overwrites the value of every entry of `tag` in the first directory of a little-endian file
// (entries of one SHORT or LONG, or the LONG array they point to).
void PatchTag(std::vector<uint8_t>* file, uint16_t tag, uint32_t value) {
  auto u16 = [&](size_t at) { return uint16_t((*file)[at] | (*file)[at + 1] << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(v >> (8 * i));
  };
  uint32_t ifd = u32(4);
  for (uint16_t i = 0, n = u16(ifd); i < n; ++i) {
    size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    uint16_t type = u16(entry + 2);
    uint32_t count = u32(entry + 4);
    if (count == 1 && type == 3) {
      (*file)[entry + 8] = uint8_t(value);
      (*file)[entry + 9] = uint8_t(value >> 8);
    } else if (count == 1) {
      put32(entry + 8, value);
    } else {
      for (uint32_t k = 0; k < count; ++k) put32(u32(entry + 8) + 4 * k, value);
    }
  }
}

TEST(TiffLoad, DamagedStripsAndAbsurdTagsAreRefused) {
  Image colour(300, 200, 24);
  for (int y = 0; y < 200; ++y) std::memset(colour.d.Row(y), y, colour.d.bytesPerRow);
  std::string good = TempDir() + "/good.tif";
  ASSERT_EQ(savetif(good.c_str(), &colour.d, 0), kOk);
  std::vector<uint8_t> bytes = kittest::ReadBytes(good);
  struct Case {
    const char* what;
    uint16_t tag;
    uint32_t value;
  } cases[] = {
      {"strips past the end", 273, 0x7FFFFFF0},
      {"strips longer than the file", 279, 0x7FFFFFF0},
      {"no bytes in the strips", 279, 0},
      {"samples of 0 bits", 258, 0},
      {"an unknown compression", 259, 0x7F7F},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> patched = bytes;
    PatchTag(&patched, c.tag, c.value);
    std::string file = TempDir() + "/patched.tif";
    WriteBytes(file, patched);
    std::unique_ptr<Image> image;
    EXPECT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), kBadTiff) << c.what;
  }
  // A cut file loses its directory, which libtiff writes last.
  bytes.resize(bytes.size() / 2);
  WriteBytes(good, bytes);
  FileInfo info;
  EXPECT_EQ(tiffinfo(good.c_str(), &info), kBadTiff);
}

// Tags of a written file, read with libtiff.
struct TiffFacts {
  bool intel = false;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
  bool colourMap = false;
};

TiffFacts Inspect(const std::string& file) {
  TiffFacts f;
  std::vector<uint8_t> b = kittest::ReadBytes(file);
  f.intel = b.size() > 4 && b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return f;
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &f.compression);
  uint16_t *r, *g, *bl;
  f.colourMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &bl) == 1;
  TIFFClose(tif);
  return f;
}

TEST(TiffSave, RoundTripsOfEachDepth) {
  Image bitsBlack(45, 20, 1), bitsWhite(45, 20, 1), bitsColour(45, 20, 1);
  Image grey(45, 20, 8), palette(45, 20, 8), colour(45, 20, 24);
  for (Image* b : {&bitsBlack, &bitsWhite, &bitsColour})
    for (int y = 0; y < 20; ++y)
      for (size_t i = 0; i < b->d.bytesPerRow; ++i)
        b->d.Row(y)[i] = static_cast<uint8_t>(0x5A ^ (y * 17 + i * 3));
  bitsWhite.d.palette[0] = {255, 255, 255};
  bitsWhite.d.palette[1] = {0, 0, 0};
  bitsColour.d.palette[0] = {200, 0, 0};
  bitsColour.d.palette[1] = {0, 0, 150};
  for (int i = 0; i < 256; ++i)
    palette.d.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                            static_cast<uint8_t>(255 - i)};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 45; ++x) {
      grey.d.Row(y)[x] = palette.d.Row(y)[x] = static_cast<uint8_t>(x * 5 + y);
      for (int c = 0; c < 3; ++c) colour.d.Row(y)[x * 3 + c] = static_cast<uint8_t>(x * 5 + y * c);
    }

  struct Case {
    const char* what;
    Image* image;
    uint16_t bits, samples, photometric;
    bool colourMap;
    const char* peerPhotometric;
  } cases[] = {
      {"1-bit black on white", &bitsBlack, 1, 1, PHOTOMETRIC_MINISBLACK, false, "min-is-black"},
      {"1-bit white is zero", &bitsWhite, 1, 1, PHOTOMETRIC_MINISWHITE, false, "min-is-white"},
      {"1-bit colours", &bitsColour, 1, 1, PHOTOMETRIC_PALETTE, true, "palette"},
      {"8-bit grey ramp", &grey, 8, 1, PHOTOMETRIC_MINISBLACK, false, "min-is-black"},
      {"8-bit palette", &palette, 8, 1, PHOTOMETRIC_PALETTE, true, "palette"},
      {"24-bit", &colour, 8, 3, PHOTOMETRIC_RGB, false, "RGB color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = TempDir() + "/round.tif";
    ASSERT_EQ(savetif(file.c_str(), &c.image->d, 0), kOk);
    TiffFacts facts = Inspect(file);
    EXPECT_TRUE(facts.intel);
    EXPECT_EQ(facts.compression, COMPRESSION_NONE);
    EXPECT_EQ(facts.bits, c.bits);
    EXPECT_EQ(facts.samples, c.samples);
    EXPECT_EQ(facts.photometric, c.photometric);
    EXPECT_EQ(facts.colourMap, c.colourMap);

    std::unique_ptr<Image> back;
    ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &back), kOk);
    EXPECT_EQ(back->d.bpp, c.image->d.bpp);
    Difference d = Compare(Render(back->d), Render(c.image->d));
    ASSERT_TRUE(d.comparable);
    EXPECT_EQ(d.maxDiff, 0);
    if (HaveTool("tiffinfo")) {
      std::string text = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
      EXPECT_NE(text.find("Compression Scheme: None"), std::string::npos) << text;
      EXPECT_NE(text.find(std::string("Photometric Interpretation: ") + c.peerPhotometric),
                std::string::npos)
          << text;
      EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
    }
    if (HaveConvert()) {
      Difference peer = Compare(Render(c.image->d), DecodeWithConvert(file));
      ASSERT_TRUE(peer.comparable);
      EXPECT_EQ(peer.maxDiff, 0);
      std::string verbose = RunCommand("identify -verbose " + ShellQuote(file));
      EXPECT_NE(verbose.find("tiff:endian: lsb"), std::string::npos);
    }
  }
}

TEST(TiffSave, RefusalsLeaveNoFile) {
  std::string dir = TempDir() + "/tiff-refused";
  ASSERT_EQ(system(("mkdir -p " + ShellQuote(dir)).c_str()), 0);
  Image image(8, 8, 8);
  imgdes fourBits = image.d;
  fourBits.bpp = 4;
  EXPECT_EQ(savetif((dir + "/a.tif").c_str(), &fourBits, 0), kBadDepth);
  EXPECT_EQ(savetif((dir + "/missing/b.tif").c_str(), &image.d, 0), kCreateError);
  EXPECT_EQ(Listing(dir), "");
}

// Writes fail as on a full disk: early, among the strips, and at the very end, where only the
// last bytes written (the directory) do not fit.
TEST(TiffSave, AFailedWriteLeavesNoFileAndKeepsTheOldOne) {
  std::string dir = TempDir() + "/tiff-full";
  ASSERT_EQ(system(("mkdir -p " + ShellQuote(dir)).c_str()), 0);
  Image image(700, 500, 24);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 2100; ++x) image.d.Row(y)[x] = static_cast<uint8_t>(x * 7 + y);
  std::string whole = dir + "/whole.tif";
  ASSERT_EQ(savetif(whole.c_str(), &image.d, 0), kOk);
  const size_t size = kittest::ReadBytes(whole).size();
  ASSERT_GT(size, 700u * 500 * 3);
  std::remove(whole.c_str());
  std::string file = dir + "/old.tif";
  signal(SIGXFSZ, SIG_IGN);
  for (size_t limit : {size_t{100000}, size - 1}) {
    SCOPED_TRACE(limit);
    WriteBytes(file, {'o', 'l', 'd'});
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    int result = savetif(file.c_str(), &image.d, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, kCreateError);
    EXPECT_EQ(Listing(dir), "old.tif\n");
    EXPECT_EQ(kittest::ReadBytes(file).size(), 3u);
  }
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
}  // namespace velk::kit
