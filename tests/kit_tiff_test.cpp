/*
 * Checks reading, information and writing of TIFF files through tiffinfo, loadtif and savetif,
 * with libtiff and ImageMagick as independent judges. Inputs come from a suite of stored files,
 * from files written on the spot with libtiff at unusual sample depths, and from byte arrays
 * damaged or built by hand. A typical case writes a file, runs the information step and then the
 * load, renders the image to RGBA and compares it with computed levels or with ImageMagick's
 * decode. Comparisons with ImageMagick are left out or skipped when it is not installed. The cases
 * share one temporary folder and overwrite their files there, so each writes its input before
 * reading it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <array>
#include <cstdio>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit_convert_check.h"
#include "kit_gif_jpeg_tiff_support.h"

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

// Gives RunSuite the picture to compare with, decoded from the reference file by ImageMagick.
// Without that program the result is an empty Rgba, and the suite can still check return codes.
Rgba TiffReference(const std::string& ref, const std::string&, int*, int*) {
  if (!HaveConvert()) return {};
  return DecodeWithConvert(ref);
}

// Colour layouts that the kit takes as 8-bit (four samples, 16-bit samples ...) are reduced to 256
// colours on loading, so they match their references only approximately.
bool IsColour(const std::string& file) {
  // The handlers belong to the whole process, so libtiff stays silent for later tests too. Damaged
  // inputs would otherwise fill the test output with its messages.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (!tif) return false;
  uint16_t samples = 1, photometric = 0;
  // A file may omit SamplesPerPixel, for which the defaulted call supplies 1. Photometric has no
  // such default, so the 0 set above remains when the tag is absent.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFClose(tif);
  // Three or more samples count as colour whatever the photometric says, which takes in inks and
  // YCbCr. A palette file has one sample and so does not count, although it may show colours.
  return samples >= 3 || photometric == PHOTOMETRIC_RGB;
}

// Inputs the suites expect to be decoded that this reader refuses, and why.
const char* const kRefusedOnPurpose[][2] = {
    {"libtiff/images/testfax3_bug54_1dnoEOL.tif",
     "libtiff 4.5.0 fails every strip of it (its reference comes from a newer libtiff)"},
    {"libtiff/images/testfax3_bug_513.tiff", "damaged G3 data: libtiff reports an overflow in line 0"},
};

// Compares the whole path exactly as the suite row spells it, so an entry in the table must use
// the same folders and letter case.
bool RefusedOnPurpose(const std::string& path) {
  for (const auto& r : kRefusedOnPurpose)
    if (path == r[0]) return true;
  return false;
}

// Returns the inputs compared with a reference.
int CheckTiffSuite(Folders folders) {
  // Counts the rows that were both decoded and compared, so that a caller can tell a real pass
  // from a run in which nothing was checked.
  int compared = 0;
  for (const Outcome& o : RunSuite("tiff", tiffinfo, loadtif, TiffReference, folders)) {
    SCOPED_TRACE(o.Describe());
    if (o.row.expect == "refuse") {
      // Which error is returned does not matter for a bad file, as long as it is not success.
      EXPECT_NE(o.code, kOk);
      continue;
    }
    // A row that expects neither "refuse" nor "decode" may end with either result. A file refused
    // on purpose is likewise allowed to fail here, yet its pixels are still checked if it does
    // load.
    if (o.row.expect == "decode" && !RefusedOnPurpose(o.row.path)) {
      EXPECT_EQ(o.code, kOk);
    }
    if (o.code != kOk || !o.compared) continue;
    ++compared;
    // Colour of every kind is held in true colour, never reduced to a palette.
    if (IsColour(Data(o.row.path))) EXPECT_EQ(o.bpp, 24);
    // The row's note decides the tolerance. Deep samples must be rounded to 8 bits, where two
    // decoders may land one level apart; the other pictures have to match exactly.
    if (o.row.note.find("16 bits/sample") != std::string::npos || o.row.note.find("16-bit") != std::string::npos ||
        o.row.note.find("float") != std::string::npos) {
      EXPECT_LE(o.difference.maxDiff, 1);
    } else {
      EXPECT_EQ(o.difference.maxDiff, 0);
    }
  }
  return compared;
}

TEST(TiffSuite, DecodesTheGoodAndRefusesTheBadSafely) {
  int compared = CheckTiffSuite(Folders::kInRepository);
  if (HaveConvert()) {
    // The lower bound catches a suite that passes because its inputs or references were not found.
    // Without ImageMagick there are no reference pictures, so no count is demanded.
    EXPECT_GE(compared, 29);
  }
}

TEST(TiffSuite, UnusualFilesOfTheSharedTestData) {
  VELK_SKIP_WITHOUT("imagetestsuite/");
  // The number compared is ignored here; the checks inside the helper are the whole test.
  CheckTiffSuite(Folders::kSharedOnly);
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
      {"zigimg/tiff/sample-rgba-raw.tiff", 32, 32, 24},    // colour and alpha: true colour
      {"libtiff/images/rgb-3c-16b.tiff", 157, 151, 24},    // 16-bit samples: true colour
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
  // Little-endian mark, 42, then the directory offset 0x7FFFFFFF in a file of 8 bytes. The offset
  // points beyond the data, so the file counts as cut short rather than as malformed.
  std::vector<uint8_t> header = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};  // IFD past the end
  std::string file = TempDir() + "/bad-offset.tif";
  WriteBytes(file, header);
  EXPECT_EQ(tiffinfo(file.c_str(), &info), kCutShort);
  // With offset 4 the directory overlaps its own offset field: the bytes 4, 0 are read again as a
  // count of 4 entries. Those need 2 + 4 * 12 + 4 = 54 bytes and end at 58, so padding to 64 makes
  // the directory fit and leaves its contents as the fault.
  header[4] = 4, header[5] = header[6] = header[7] = 0;  // IFD inside the header
  header.resize(64, 0);
  WriteBytes(file, header);
  EXPECT_EQ(tiffinfo(file.c_str(), &info), kBadTiff);
}

TEST(TiffLoad, PalettesOfFewBitsAndSizeChecks) {
  std::unique_ptr<Image> image;
  ASSERT_EQ(InfoAndLoad(Data("libtiff/images/palette-1c-4b.tiff"), tiffinfo, loadtif, &image),
            kOk);
  EXPECT_EQ(image->d.bpp, 8);
  EXPECT_EQ(image->d.colors, 16);
  // The indices must stay below the 16 colours of the map, which shows that the 4-bit samples were
  // unpacked to one index per byte without being scaled like grey levels.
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
  // The file is 157 x 151 at 8 bits. Each descriptor is wrong in one respect, one row too few or
  // the wrong depth, so the two error codes can be told apart.
  Image wrongSize(157, 150, 8), wrongDepth(157, 151, 24);
  EXPECT_EQ(loadtif(Data("libtiff/images/palette-1c-4b.tiff").c_str(), &wrongSize.d), kBadSize);
  EXPECT_EQ(loadtif(Data("libtiff/images/palette-1c-4b.tiff").c_str(), &wrongDepth.d), kBadDepth);
}

// A one-strip TIFF written with libtiff: `samples` holds every sample of the picture in order
// (row by row, pixel by pixel), as unsigned values of `bits` bits (signed ones as their two's
// complement, floats as their bit patterns).
struct SampleFile {
  uint32_t width = 0, height = 0;
  // The defaults describe 8-bit unsigned grey with one sample per pixel.
  uint16_t bits = 8, perPixel = 1, photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT;
  std::vector<uint64_t> samples;
  std::vector<uint16_t> map;  // a colour map: red entries, then green, then blue
};

// Expects width * height * perPixel values in f.samples and does not check the count. The tags are
// set before the first scanline because libtiff derives the row and strip sizes from them.
bool WriteSampleFile(const std::string& file, const SampleFile& f) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, f.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.perPixel);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, f.format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  // As many rows per strip as the picture is high puts all the data in a single strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.height);
  if (!f.map.empty()) {
    // libtiff takes 2^bits entries from each of the three pointers, so the map must hold 3 *
    // 2^bits values: 48 for a 4-bit picture, with green starting at 16 and blue at 32.
    // BitsPerSample has to be set before this call.
    size_t n = f.map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, f.map.data(), f.map.data() + n, f.map.data() + 2 * n);
  }
  const size_t perRow = size_t{f.width} * f.perPixel;
  // Rows are padded to a whole byte: 23 samples of 3 bits are 69 bits, which take (69 + 7) / 8 = 9
  // bytes.
  std::vector<uint8_t> row((perRow * f.bits + 7) / 8);
  bool ok = true;
  for (uint32_t y = 0; y < f.height && ok; ++y) {
    // The bit loop below can set bits but not clear them, so the previous row must be wiped first.
    // This also leaves the padding bits at 0.
    std::fill(row.begin(), row.end(), 0);
    for (size_t i = 0; i < perRow; ++i) {
      uint64_t v = f.samples[y * perRow + i];
      if (f.bits % 8 == 0) {
        std::memcpy(row.data() + i * f.bits / 8, &v, f.bits / 8);  // the host's order
      } else {
        // Bits are placed from the highest down, counted through the row without regard to bytes.
        // The third 3-bit sample starts at bit 6: a value of 5 (binary 101) sets 0x02 in byte 0
        // and, for its last bit, 0x80 in byte 1.
        for (unsigned b = 0; b < f.bits; ++b)
          if (v >> (f.bits - 1 - b) & 1) row[(i * f.bits + b) / 8] |= uint8_t(0x80 >> (i * f.bits + b) % 8);
      }
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  // Closing also writes the directory, so the file cannot be read before this point.
  TIFFClose(tif);
  return ok;
}

// Copies the bytes instead of converting the value, and the upper 32 bits of the result stay 0.
// For 0.5 it returns 0x3F000000.
uint64_t FloatBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// A half float of a value in 0..1 that it holds exactly (k / 64).
uint64_t HalfBits(double v) {
  // Zero has no leading 1 bit, which the formula below takes for granted, so it gets its own
  // pattern.
  if (v == 0) return 0;
  int e;
  // For 0.75, frexp gives m = 0.75 and e = 0. The exponent field becomes 14 and the fraction (1.5
  // - 1) * 1024 = 512, together 0x3A00. The smallest value above zero used here, 1/64, has
  // exponent field 9 and is still a normal number.
  double m = std::frexp(v, &e);  // v = m * 2^e, m in [0.5, 1)
  return uint64_t(e - 1 + 15) << 10 | uint64_t((2 * m - 1) * 1024 + 0.5);
}

// A lopsided ramp of `count` samples over 0..max.
std::vector<uint64_t> Ramp(size_t count, uint64_t max) {
  std::vector<uint64_t> v(count);
  // The i / 7 term shifts the sequence after every seven samples so that it does not simply
  // repeat: with max 3 it runs 0 1 2 3 0 1 2 and then 0 again instead of 3. The sum max + 1 is
  // formed in 64 bits, so a max of 0xFFFFFFFF does not wrap to a division by zero.
  for (size_t i = 0; i < count; ++i) v[i] = (i * 37 + i / 7) % (max + 1);
  return v;
}

// Depths and kinds of samples beyond 1, 8 and 16 bits: each is read, brought to 8 bits by the
// nearest level, and matches ImageMagick's decode within that one level.
TEST(TiffLoad, SamplesOfOtherDepthsAndKinds) {
  // An odd width makes rows of 2, 3, 4 and 12 bits per sample end inside a byte, so the padding at
  // the end of a row is exercised as well.
  const uint32_t w = 23, h = 7;
  auto grey = [&](uint16_t bits, uint16_t format, std::vector<uint64_t> s) {
    return SampleFile{w, h, bits, 1, PHOTOMETRIC_MINISBLACK, format, std::move(s), {}};
  };
  auto rgb = [&](uint16_t bits, uint16_t format, std::vector<uint64_t> s) {
    return SampleFile{w, h, bits, 3, PHOTOMETRIC_RGB, format, std::move(s), {}};
  };
  std::vector<uint64_t> signed16(w * h), floats(w * h * 3);
  for (size_t i = 0; i < signed16.size(); ++i)  // a no-data border of -32768 around heights
    signed16[i] = i % w == 0 ? 0x8000 : uint16_t(int16_t(int(i) * 300 - 20000));
  // Values from 0 to 1 in steps of 0.01, repeating after 101 samples. The grey case takes the
  // first w * h of them as one sample per pixel.
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = FloatBits(float(i % 101) / 100.0f);
  std::vector<uint64_t> greyFloats(floats.begin(), floats.begin() + w * h);
  std::vector<uint64_t> halves(w * h * 3);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = HalfBits(double((i * 5) % 65) / 64);
  // Undoes HalfBits: the hidden 1 is put back as 1024 and the exponent is lowered by 15 + 10. For
  // 0x3A00 this is 1536 * 2^-11 = 0.75, and 0.75 * 255 + 0.5 is cut to level 191.
  auto halfLevel = [](uint64_t v) {
    double d = std::ldexp(double((v & 0x3FF) + 1024), int(v >> 10) - 25);
    return uint8_t(v == 0 ? 0 : d * 255 + 0.5);
  };
  // 16-bit levels where the nearest level and the high byte differ.
  std::vector<uint64_t> levels16 = Ramp(w * h, 65535);
  // The ramp reaches just 5942 over these 161 samples, so the list adds high values too. 255 is
  // nearest to level 1 though its high byte is 0, and 0xFF00 is nearest to 254 though its high
  // byte is 255. The remainders 94, 84, 75, 18 and 61 differ, so no value overwrites another.
  for (uint64_t v : {255, 0x7FFF, 0xFF00, 0x80FF, 383}) levels16[v % (w * h)] = v;

  struct Case {
    const char* what;
    SampleFile file;
    int bpp;
    // Adding half the divisor before dividing rounds to the nearest level: a 3-bit 3 gives (765 +
    // 3) / 7 = 109. For 16 bits the divisor is 65535 / 255 = 257. Signed samples first have their
    // top bit flipped, which moves -32768 to 0 and 0 to 32768, level 128.
    std::function<uint8_t(uint64_t)> level;  // the expected 8-bit level of a sample
  } cases[] = {
      {"2-bit grey", grey(2, SAMPLEFORMAT_UINT, Ramp(w * h, 3)), 8, [](uint64_t v) { return uint8_t(v * 85); }},
      {"4-bit grey", grey(4, SAMPLEFORMAT_UINT, Ramp(w * h, 15)), 8, [](uint64_t v) { return uint8_t(v * 17); }},
      // Samples that cross a byte boundary.
      {"3-bit grey", grey(3, SAMPLEFORMAT_UINT, Ramp(w * h, 7)), 8, [](uint64_t v) { return uint8_t((v * 255 + 3) / 7); }},
      {"12-bit grey", grey(12, SAMPLEFORMAT_UINT, Ramp(w * h, 4095)), 8,
       [](uint64_t v) { return uint8_t((v * 255 + 2047) / 4095); }},
      {"16-bit grey", grey(16, SAMPLEFORMAT_UINT, levels16), 8,
       [](uint64_t v) { return uint8_t((v + 128) / 257); }},
      {"32-bit grey", grey(32, SAMPLEFORMAT_UINT, Ramp(w * h, 0xFFFFFFFFu)), 8,
       [](uint64_t v) { return uint8_t((v * 255 + 0x7FFFFFFF) / 0xFFFFFFFFu); }},
      {"16-bit signed grey", grey(16, SAMPLEFORMAT_INT, signed16), 8,
       [](uint64_t v) { return uint8_t(((v ^ 0x8000) + 128) / 257); }},
      {"32-bit float grey", grey(32, SAMPLEFORMAT_IEEEFP, greyFloats), 8,
       [](uint64_t v) {
         // The sample is kept as a bit pattern, so it must be turned back into a float before
         // scaling; 0.5 becomes 127.5 + 0.5 = 128.
         float f;
         uint32_t b = uint32_t(v);
         std::memcpy(&f, &b, 4);
         return uint8_t(double(f) * 255 + 0.5);
       }},
      {"16-bit float grey", grey(16, SAMPLEFORMAT_IEEEFP, {halves.begin(), halves.begin() + w * h}), 8, halfLevel},
      {"16-bit float RGB", rgb(16, SAMPLEFORMAT_IEEEFP, halves), 24, halfLevel},
      {"2-bit RGB", rgb(2, SAMPLEFORMAT_UINT, Ramp(w * h * 3, 3)), 24, [](uint64_t v) { return uint8_t(v * 85); }},
      {"4-bit RGB", rgb(4, SAMPLEFORMAT_UINT, Ramp(w * h * 3, 15)), 24, [](uint64_t v) { return uint8_t(v * 17); }},
      {"32-bit float RGB", rgb(32, SAMPLEFORMAT_IEEEFP, floats), 24,
       [](uint64_t v) {
         // Same conversion as in the grey float case, applied here to each of the three samples of
         // a pixel.
         float f;
         uint32_t b = uint32_t(v);
         std::memcpy(&f, &b, 4);
         return uint8_t(double(f) * 255 + 0.5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = TempDir() + "/samples.tif";
    ASSERT_TRUE(WriteSampleFile(file, c.file));
    std::unique_ptr<Image> image;
    FileInfo info;
    ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image, &info), kOk);
    EXPECT_EQ(info.bpp, c.bpp);
    Rgba ours = Render(image->d);
    // Every sample comes out at its own level, grey and colour alike.
    long wrong = 0;
    // Mismatches are counted and reported once, so that a wrong conversion does not print a
    // failure for every sample.
    for (uint32_t i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k) {
        // A grey pixel has one sample that must appear in all three channels, while RGB samples
        // lie three to a pixel. The rendered picture has four bytes per pixel, hence the different
        // strides.
        uint64_t sample = c.file.samples[c.file.perPixel == 1 ? i : i * 3 + k];
        if (c.level(sample) != ours.pixels[i * 4 + k]) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    if (HaveConvert()) {
      Difference peer = Compare(ours, DecodeWithConvert(file));
      ASSERT_TRUE(peer.comparable);
      EXPECT_LE(peer.maxDiff, 1);
    }
  }
}

// What cannot be read is an invalid file at the information step, never a memory shortage.
TEST(TiffInfo, UnreadableSamplesAreAnInvalidFile) {
  const uint32_t w = 9, h = 4;
  std::vector<uint64_t> far(w * h, FloatBits(0.5f));
  // One bad sample among 36 must be enough. The tags match those of a good float file, so the
  // information step has to look at the samples themselves to refuse it.
  far[17] = FloatBits(40.0f);
  std::vector<uint64_t> notANumber(w * h, FloatBits(0.5f));
  // The bit pattern of a quiet NaN in 32-bit floating point.
  notANumber[3] = 0x7FC00000;
  struct Case {
    const char* what;
    SampleFile file;
  } cases[] = {
      {"a float sample far outside 0..1", {w, h, 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, far, {}}},
      {"a float that is not a number", {w, h, 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, notANumber, {}}},
      {"a half float far outside 0..1", {w, h, 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP,
                                          std::vector<uint64_t>(w * h, 0x5140 /* 42.0 */), {}}},
      {"1-bit RGB", {w, h, 1, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, Ramp(w * h * 3, 1), {}}},
      {"two samples called RGB", {w, h, 8, 2, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, Ramp(w * h * 2, 255), {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = TempDir() + "/unreadable.tif";
    ASSERT_TRUE(WriteSampleFile(file, c.file));
    FileInfo info;
    EXPECT_EQ(tiffinfo(file.c_str(), &info), kBadTiff);
  }
}

// Colour-map entries of 16 bits take the nearest 8-bit level, as samples do.
TEST(TiffLoad, ColourMapsTakeTheNearestLevel) {
  // Sixteen pixels of 4 bits give a map of 16 entries per channel; the test reads the palette, not
  // the pixels.
  SampleFile f{16, 1, 4, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT, Ramp(16, 15), {}};
  const uint16_t entries[16] = {0, 255, 383, 0x7FFF, 0x8000, 0x80FF, 0xFF00, 0xFFFF,
                                257, 0x1234, 0xABCD, 0xFEFF, 128, 129, 0x4000, 0xC000};
  // Green gets the complement of the red entries, so a loader that mixed up the two channels or
  // read the map at the wrong offset would be noticed.
  for (int c = 0; c < 3; ++c)
    for (uint16_t e : entries) f.map.push_back(uint16_t(c == 1 ? 0xFFFF - e : e));
  std::string file = TempDir() + "/map.tif";
  ASSERT_TRUE(WriteSampleFile(file, f));
  std::unique_ptr<Image> image;
  ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), kOk);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // The entries 128 and 129 lie on either side of a rounding step: 256 / 257 gives level 0 and
    // 257 / 257 gives level 1.
    EXPECT_EQ(image->d.palette[i].r, (entries[i] + 128) / 257);
    EXPECT_EQ(image->d.palette[i].g, (0xFFFF - entries[i] + 128) / 257);
  }
}

// The conversions a user makes of such files, checked against ImageMagick's decode of the source.
TEST(TiffConvert, OtherDepthsConvertThroughTheProgram) {
  if (!convertcheck::HaveMagick()) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  const uint32_t w = 48, h = 20;
  std::vector<uint64_t> heights(w * h);
  // Four columns of -32768 stand beside heights between -7000 and 20200, so the conversion has to
  // cope with a large gap in the signed range.
  for (size_t i = 0; i < heights.size(); ++i)
    heights[i] = i % w < 4 ? 0x8000 : uint16_t(int16_t(int(i % w) * 500 + int(i / w) * 300 - 9000));
  struct Case {
    const char* what;
    SampleFile file;
    const char* type;
    // The GIF can be held to 0 because its source has few colours. A pixel is fixed by its first
    // sample (16 values) and by where i / 7 steps within it: nowhere, before the second sample or
    // before the third. That is at most 48 colours, well inside a palette of 256.
    int maxDiff;
  } cases[] = {
      {"4-bit RGB icon to GIF", {w, h, 4, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, Ramp(w * h * 3, 15), {}}, "gif", 0},
      {"signed 16-bit heights to BMP", {w, h, 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, heights, {}}, "bmp", 1},
      {"12-bit grey to PCX", {w, h, 12, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, Ramp(w * h, 4095), {}}, "pcx", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = TempDir() + "/source.tif";
    ASSERT_TRUE(WriteSampleFile(file, c.file));
    convertcheck::Conversion r = convertcheck::ConvertWithVelk(file, "source.tif", c.type);
    EXPECT_TRUE(r.written) << r.out << r.log;
    // A successful conversion must not log anything, not even a warning.
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(r.source.width, int(w));
    EXPECT_LE(r.maxDiff, c.maxDiff);
  }
}

// Overwrites the value of every entry of `tag` in the first directory of a little-endian file
// (entries of one SHORT or LONG, or the LONG array they point to).
void PatchTag(std::vector<uint8_t>* file, uint16_t tag, uint32_t value) {
  auto u16 = [&](size_t at) { return uint16_t((*file)[at] | (*file)[at + 1] << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(v >> (8 * i));
  };
  // Bytes 4 to 7 hold the directory's offset. There a 2-byte count is followed by entries of 12
  // bytes: tag, type, number of values, then the value itself or the offset of the values.
  uint32_t ifd = u32(4);
  for (uint16_t i = 0, n = u16(ifd); i < n; ++i) {
    size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    uint16_t type = u16(entry + 2);
    uint32_t count = u32(entry + 4);
    // Type 3 is SHORT. In a little-endian file it fills the first two bytes of the value field, so
    // the other two are left alone.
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
  // Every row is filled with its own number, which gives the picture real data in all its strips.
  for (int y = 0; y < 200; ++y) std::memset(colour.d.Row(y), y, colour.d.bytesPerRow);
  std::string good = TempDir() + "/good.tif";
  ASSERT_EQ(savetif(good.c_str(), &colour.d, 0), kOk);
  std::vector<uint8_t> bytes = kittest::ReadBytes(good);
  // Each case overwrites one tag of a good file: 273 holds the strip offsets, 279 their byte
  // counts, 258 the bits per sample and 259 the compression. The value 0x7FFFFFF0 lies far beyond
  // the file but is still positive as a signed 32-bit number.
  struct Case {
    const char* what;
    uint16_t tag;
    uint32_t value;
    bool atInfo;  // found by the information step already
    int code = kBadTiff;
  } cases[] = {
      // Strips that run past the end are a file cut short: read as far as it goes.
      {"strips past the end", 273, 0x7FFFFFF0, false, kCutShort},
      {"strips longer than the file", 279, 0x7FFFFFF0, false, kCutShort},
      {"no bytes in the strips", 279, 0, false},
      {"samples of 0 bits", 258, 0, true},
      {"an unknown compression", 259, 0x7F7F, true},
  };
  for (const Case& c : cases) {
    // Patching starts from a fresh copy, so the damage of one case does not carry over to the
    // next.
    std::vector<uint8_t> patched = bytes;
    PatchTag(&patched, c.tag, c.value);
    std::string file = TempDir() + "/patched.tif";
    WriteBytes(file, patched);
    std::unique_ptr<Image> image;
    EXPECT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), c.code) << c.what;
    FileInfo info;
    // InfoAndLoad alone does not show which step failed, so the information step is called again
    // by itself.
    if (c.atInfo) {
      EXPECT_EQ(tiffinfo(file.c_str(), &info), kBadTiff) << c.what;
    }
  }
  // A cut file loses its directory, which libtiff writes last: cut short, with nothing to show.
  bytes.resize(bytes.size() / 2);
  WriteBytes(good, bytes);
  FileInfo info;
  EXPECT_EQ(tiffinfo(good.c_str(), &info), kCutShort);
}

// What the program says of TIFF files it cannot read: an invalid file, not a memory shortage; a
// file cut short is said to be so.
TEST(TiffConvert, UnreadableFilesAreCalledInvalid) {
  // An 8-bit grey picture of 40 x 30 with its directory first and its one strip after it, cut
  // short in the middle of the strip.
  std::vector<uint8_t> cut = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Appends the lowest byte first, to agree with the "II" mark at the start of the header.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) cut.push_back(uint8_t(v >> (8 * i)));
  };
  // Each row is tag, type and value, with type 3 for SHORT and 4 for LONG. The 0 of tag 273 is
  // replaced by the strip's position when the entries are written, and 1200 is the full 40 * 30
  // bytes.
  const uint16_t tags[][3] = {{256, 3, 40}, {257, 3, 30}, {258, 3, 8},   {259, 3, 1},
                              {262, 3, 1},  {273, 4, 0},  {277, 3, 1},   {278, 3, 30},
                              {279, 4, 1200}};
  // Header, entry count, nine entries and the offset of the next directory: 8 + 2 + 108 + 4 = 122.
  // Adding or removing a tag means changing the 9 here and in the count written below.
  const uint32_t strip = 8 + 2 + 9 * 12 + 4;
  put(9, 2);
  // Writes the 12 bytes of an entry in file order. A SHORT may be written as four bytes because
  // its low half comes first and the rest are zeros.
  for (const auto& t : tags) put(t[0], 2), put(t[1], 2), put(1, 4), put(t[0] == 273 ? strip : t[2], 4);
  put(0, 4);
  // 600 of the promised 1200 bytes follow, which is 15 of the 30 rows.
  for (int i = 0; i < 600; ++i) cut.push_back(uint8_t(i));
  std::vector<uint64_t> far(12, FloatBits(0.5f));
  far[5] = FloatBits(-3.0f);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* log;
  } cases[] = {
      {"a cut file", cut, "bad.tif is cut short.\n"},
      {"float samples far outside 0..1", {}, "bad.tif is an invalid TIFF file.\n"},
  };
  std::string floats = TempDir() + "/floats.tif";
  ASSERT_TRUE(WriteSampleFile(floats, {4, 3, 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, far, {}}));
  // These bytes can be filled in once libtiff has written the file, so the table starts with an
  // empty vector for this case.
  cases[1].bytes = kittest::ReadBytes(floats);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = TempDir() + "/bad.tif";
    WriteBytes(file, c.bytes);
    convertcheck::Conversion r = convertcheck::ConvertWithVelk(file, "bad.tif", "gif");
    EXPECT_FALSE(r.written);
    // The whole log is compared, so an extra message or a different wording fails the test. The
    // file name in it is the one passed to the conversion.
    EXPECT_EQ(r.log, c.log);
  }
}

// Tags of a written file, read with libtiff.
struct TiffFacts {
  bool intel = false;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
  bool colourMap = false;
};

// Takes the byte order from the raw header and the other facts from the tags. If libtiff cannot
// open the file, those other facts keep their zeros, which the expectations then reject.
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
  // The three pointers lead into memory owned by the open file and would be dangling after
  // TIFFClose, so just the presence of a map is kept.
  f.colourMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &bl) == 1;
  TIFFClose(tif);
  return f;
}

TEST(TiffSave, RoundTripsOfEachDepth) {
  Image bitsBlack(45, 20, 1), bitsWhite(45, 20, 1), bitsColour(45, 20, 1);
  Image grey(45, 20, 8), palette(45, 20, 8), colour(45, 20, 24);
  // The pattern also fills the spare bits behind the 45th pixel, since 45 pixels leave 3 bits of
  // the sixth byte unused. Those bits must not affect the result.
  for (Image* b : {&bitsBlack, &bitsWhite, &bitsColour})
    for (int y = 0; y < 20; ++y)
      for (size_t i = 0; i < b->d.bytesPerRow; ++i)
        b->d.Row(y)[i] = static_cast<uint8_t>(0x5A ^ (y * 17 + i * 3));
  // White as colour 0 and black as colour 1 must be stored as min-is-white without a map. Two real
  // colours below need a map, even at 1 bit.
  bitsWhite.d.palette[0] = {255, 255, 255};
  bitsWhite.d.palette[1] = {0, 0, 0};
  bitsColour.d.palette[0] = {200, 0, 0};
  bitsColour.d.palette[1] = {0, 0, 150};
  for (int i = 0; i < 256; ++i)
    palette.d.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                            static_cast<uint8_t>(255 - i)};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 45; ++x) {
      // Grey and palette pictures hold the same bytes and differ in their palettes alone, so the
      // palette must decide whether a colour map is written.
      grey.d.Row(y)[x] = palette.d.Row(y)[x] = static_cast<uint8_t>(x * 5 + y);
      // The row number is weighted by the channel, so the channels differ from row 1 on and an
      // exchange of them would show.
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
    // Rendered colours are compared rather than stored bytes, so the loader is free to arrange
    // palette and indices differently.
    Difference d = Compare(Render(back->d), Render(c.image->d));
    ASSERT_TRUE(d.comparable);
    EXPECT_EQ(d.maxDiff, 0);
    if (HaveTool("tiffinfo")) {
      // Error output is joined to the text because the check for "Warning" below relies on seeing
      // it.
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
  // Changes the depth in a copy of the descriptor, so the second call still gets a valid 8-bit
  // image and fails because of its missing folder.
  imgdes fourBits = image.d;
  fourBits.bpp = 4;
  EXPECT_EQ(savetif((dir + "/a.tif").c_str(), &fourBits, 0), kBadDepth);
  EXPECT_EQ(savetif((dir + "/missing/b.tif").c_str(), &image.d, 0), kCreateError);
  // An empty listing also rules out a temporary file left behind by either refusal.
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
  // The pixels alone are 700 * 500 * 3 = 1050000 bytes. This makes sure that the limit of 100000
  // falls among the strips and that size - 1 falls at the very end.
  ASSERT_GT(size, 700u * 500 * 3);
  // The folder must hold nothing but old.tif for the listing below to match.
  std::remove(whole.c_str());
  std::string file = dir + "/old.tif";
  // The default action of this signal would end the test program at the size limit. Ignored, it
  // lets the write return an error that savetif can handle.
  signal(SIGXFSZ, SIG_IGN);
  for (size_t limit : {size_t{100000}, size - 1}) {
    SCOPED_TRACE(limit);
    WriteBytes(file, {'o', 'l', 'd'});
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Lowers the soft limit and leaves the hard one, since a process without privileges could not
    // raise a lowered hard limit again.
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    int result = savetif(file.c_str(), &image.d, 0);
    // Restored before any check, because the limit holds for everything this process writes,
    // including test reports.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, kCreateError);
    // Exactly one name means that no partial or temporary file remains beside the old one, and its
    // 3 bytes show that the old file was not cut or replaced.
    EXPECT_EQ(Listing(dir), "old.tif\n");
    EXPECT_EQ(kittest::ReadBytes(file).size(), 3u);
  }
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
}  // namespace velk::kit

namespace velk::kit {
namespace {

// Ink and alpha TIFFs as ImageMagick writes them are true colour: 16-bit inks (which libtiff does
// not render) and 8-bit ones, and colour with an alpha sample.
TEST(TiffLoad, InksAndAlphaInTrueColour) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string dir = TempDir();
  // Multiplies a gradient by a turned and negated copy of itself, so that colours vary both across
  // and down. The "!" forces the exact size, which the two layers need to cover each other.
  const std::string base = "-size 61x23 gradient:red-blue \\( +clone -rotate 90 -resize 61x23! -negate \\) "
                           "-compose multiply -composite";
  const struct {
    const char* name;
    const char* options;
    int tolerance;
  } cases[] = {{"cmyk16.tif", "-colorspace CMYK -depth 16", 1},
               {"cmyk8.tif", "-colorspace CMYK -depth 8", 1},
               {"rgba8.tif", "-depth 8 -alpha set", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name;
    ASSERT_EQ(std::system(("convert " + base + " " + c.options + " " + file).c_str()), 0);
    std::unique_ptr<Image> image;
    FileInfo info;
    ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image, &info), kOk);
    EXPECT_EQ(info.bpp, 24);
    Rgba want;
    // ImageMagick turns the file it wrote back into 8-bit sRGB, so inks are compared after
    // conversion to screen colours. Its error output is dropped to keep the picture data clean.
    std::string pam = RunCommand("convert " + file + " -colorspace sRGB -depth 8 pam:- 2>/dev/null");
    ASSERT_TRUE(velk::pam::ToRgba(pam, &want.width, &want.height, &want.pixels));
    Difference d = Compare(Render(image->d), want);
    ASSERT_TRUE(d.comparable);
    EXPECT_LE(d.maxDiff, c.tolerance);
  }
}

// A 2x1 file of 8-bit samples being written: its tags, the ExtraSamples tag as given (none when
// empty).
TIFF* OpenTwoByOne(const std::string& file, int samples, int photometric, bool planar,
                   const std::vector<uint16_t>& extra) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) return nullptr;
  // TIFFSetField takes variable arguments and reads these sizes as unsigned 32-bit values, hence
  // the u suffixes.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  if (!extra.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extra.size()), extra.data());
  return tif;
}

// A 2x1 8-bit RGB picture with a fourth sample, in one plane or four, stored with `orientation`.
bool WriteFourSamples(const std::string& file, const std::vector<uint16_t>& extra, bool planar, int orientation,
                      const std::array<uint8_t, 8>& pixels) {
  TIFF* tif = OpenTwoByOne(file, 4, PHOTOMETRIC_RGB, planar, extra);
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  bool ok = true;
  if (planar) {
    for (int plane = 0; plane < 4; ++plane) {
      // Picks one sample of each pixel, the second pixel starting at index 4: plane 0 of the test
      // picture gets 200 and 10.
      uint8_t row[2] = {pixels[static_cast<size_t>(plane)], pixels[4 + static_cast<size_t>(plane)]};
      ok = ok && TIFFWriteScanline(tif, row, 0, static_cast<uint16_t>(plane)) >= 0;
    }
  } else {
    // TIFFWriteScanline takes a pointer to writable data, so the constant input is copied first.
    std::array<uint8_t, 8> row = pixels;
    ok = TIFFWriteScanline(tif, row.data(), 0, 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

TEST(KitTiff, AlphaSamples) {
  // Two pixels of three colours and a fourth sample: one half transparent (128), one opaque (255).
  // Over black the first becomes 200 * 128 / 255 = 100, then 50 and 25, while the second keeps its
  // colours.
  const std::array<uint8_t, 8> pixels = {200, 100, 50, 128, 10, 20, 30, 255};
  // Associated alpha is already multiplied in, so its colours stay as stored and still count as
  // laid over black. In four planes the colours come back unmultiplied and the flag is false.
  // Orientation 3 swaps the two pixels, and the alpha plane must turn with them.
  const struct Case {
    const char* what;
    std::vector<uint16_t> extra;
    bool planar;
    int orientation;
    std::array<int, 6> colour;  // of the upright picture
    std::array<int, 2> alpha;   // -1: no alpha plane
    bool overBlack;
  } cases[] = {
      // Unassociated alpha in one plane: the colours laid over black (as shown before).
      {"unassociated", {EXTRASAMPLE_UNASSALPHA}, false, 1, {100, 50, 25, 10, 20, 30}, {128, 255}, true},
      {"associated", {EXTRASAMPLE_ASSOCALPHA}, false, 1, {200, 100, 50, 10, 20, 30}, {128, 255}, true},
      {"unassociated, four planes", {EXTRASAMPLE_UNASSALPHA}, true, 1, {200, 100, 50, 10, 20, 30}, {128, 255}, false},
      {"turned half round", {EXTRASAMPLE_UNASSALPHA}, false, 3, {10, 20, 30, 100, 50, 25}, {255, 128}, true},
      {"unspecified extra sample", {EXTRASAMPLE_UNSPECIFIED}, false, 1, {200, 100, 50, 10, 20, 30}, {-1, -1}, false},
      // Two extra samples of four leave two for the colour: not an alpha that can be trusted.
      {"count that lies", {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, false, 1, {200, 100, 50, 10, 20, 30},
       {-1, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = TempDir() + "/alpha.tif";
    ASSERT_TRUE(WriteFourSamples(file, c.extra, c.planar, c.orientation, pixels));
    std::unique_ptr<Image> image;
    ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), kOk);
    const imgdes& d = image->d;
    ASSERT_EQ(d.bpp, 24);
    std::array<int, 6> colour;
    for (int i = 0; i < 6; ++i) colour[static_cast<size_t>(i)] = d.ibuff[i];
    EXPECT_EQ(colour, c.colour);
    if (c.alpha[0] < 0) {
      EXPECT_EQ(d.alpha, nullptr);
      continue;
    }
    ASSERT_NE(d.alpha, nullptr);
    // The outer parentheses keep the commas in the braces from being taken as separators of macro
    // arguments.
    EXPECT_EQ((std::array<int, 2>{d.alpha[0], d.alpha[1]}), c.alpha);
    EXPECT_EQ(d.alphaOverBlack, c.overBlack);
  }
  // Grey and alpha, in one plane and in two: the grey as stored, the alpha in the plane.
  for (bool planar : {false, true}) {
    SCOPED_TRACE(planar ? "grey, two planes" : "grey");
    const std::string file = TempDir() + "/grey.tif";
    TIFF* tif = OpenTwoByOne(file, 2, PHOTOMETRIC_MINISBLACK, planar, {EXTRASAMPLE_UNASSALPHA});
    ASSERT_NE(tif, nullptr);
    // The same two pixels in both layouts: grey 90 with alpha 40, then grey 200 with alpha 255.
    // Laid over black, 90 would become 14, so getting 90 back shows that the grey was not
    // multiplied.
    uint8_t contig[4] = {90, 40, 200, 255}, grey[2] = {90, 200}, alpha[2] = {40, 255};
    if (planar) {
      TIFFWriteScanline(tif, grey, 0, 0);
      TIFFWriteScanline(tif, alpha, 0, 1);
    } else {
      TIFFWriteScanline(tif, contig, 0, 0);
    }
    TIFFClose(tif);
    std::unique_ptr<Image> image;
    ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), kOk);
    ASSERT_EQ(image->d.bpp, 8);
    EXPECT_EQ((std::array<int, 2>{image->d.ibuff[0], image->d.ibuff[1]}), (std::array<int, 2>{90, 200}));
    ASSERT_NE(image->d.alpha, nullptr);
    EXPECT_EQ((std::array<int, 2>{image->d.alpha[0], image->d.alpha[1]}), (std::array<int, 2>{40, 255}));
    EXPECT_FALSE(image->d.alphaOverBlack);
  }
  // Opaque everywhere: no plane.
  const std::string file = TempDir() + "/opaque.tif";
  // Both fourth samples are 255. Such an alpha carries no information, so the loader is expected
  // to leave the plane out even though the tag declares one.
  ASSERT_TRUE(WriteFourSamples(file, {EXTRASAMPLE_UNASSALPHA}, false, 1, {1, 2, 3, 255, 4, 5, 6, 255}));
  std::unique_ptr<Image> image;
  ASSERT_EQ(InfoAndLoad(file, tiffinfo, loadtif, &image), kOk);
  EXPECT_EQ(image->d.alpha, nullptr);
}

}  // namespace
}  // namespace velk::kit
