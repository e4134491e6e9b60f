/*
 * Checks the JPEG reader and writer against other programs' decoders and against each other. The
 * suite tests run table rows through information and load, then compare the rendered pixels with
 * reference pictures. The load tests pin the error codes for missing, foreign, mismatched and
 * shortened files, and the save tests write synthetic pictures, walk the markers of the result and
 * load it back. Scratch files go to one temporary directory shared by the whole program, so names
 * must not clash between tests. Checks that need an external tool are left out when it is not
 * installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit_gif_jpeg_tiff_support.h"

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

// The two position arguments stay untouched, so the picture is compared from its top left corner
// and must match the reference in size. An empty result makes RunSuite pass over the reference and
// leave `compared` false.
Rgba JpegReference(const std::string& ref, const std::string&, int*, int*) {
  if (!HaveConvert()) return {};
  return DecodeWithConvert(ref);
}

// Returns the inputs compared with a reference.
int CheckJpegSuite(Folders folders) {
  int compared = 0;
  for (const Outcome& o : RunSuite("jpeg", jpeginfo, loadjpg, JpegReference, folders)) {
    SCOPED_TRACE(o.Describe());
    // A refusal may come from information or from loading, and any nonzero code will do.
    if (o.row.expect == "refuse") {
      EXPECT_NE(o.code, kOk);
      continue;
    }
    if (o.row.expect == "decode") {
      EXPECT_EQ(o.code, kOk);
    }
    // Rows marked neither refuse nor decode may fail without failing the test; only those that
    // loaded have pixels to check.
    if (o.code != kOk) continue;
    // The references come from other decoders (or are the originals before compression).
    if (o.compared) {
      ++compared;
      // 45 dB is a mean squared error of about 2.1, so channels are off by roughly 1.4 levels on
      // average.
      EXPECT_GE(o.difference.psnr, 45.0);
    }
    // ImageMagick decodes with the same library: the pictures should agree closely.
    if (HaveConvert()) {
      // The outcomes keep codes and differences but not the picture, so it is loaded again here.
      std::unique_ptr<Image> image;
      if (InfoAndLoad(Data(o.row.path), jpeginfo, loadjpg, &image) != kOk) {
        ADD_FAILURE() << "a second load failed";
        continue;
      }
      Difference d = Compare(Render(image->d), DecodeWithConvert(Data(o.row.path)));
      // If ImageMagick cannot decode the file its picture is empty and not comparable, so the row
      // fails here instead of passing unnoticed.
      EXPECT_TRUE(d.comparable);
      EXPECT_GE(d.psnr, 45.0);
    }
  }
  return compared;
}

TEST(JpegSuite, DecodesTheGoodAndRefusesTheBadSafely) {
  int compared = CheckJpegSuite(Folders::kInRepository);
  if (HaveConvert()) {
    // Without convert each reference is empty and the count would be 0, so the number is checked
    // only when the tool exists.
    EXPECT_EQ(compared, 5);
  }
}

TEST(JpegSuite, UnusualFilesOfTheSharedTestData) {
  VELK_SKIP_WITHOUT("imagetestsuite/");
  CheckJpegSuite(Folders::kSharedOnly);
}

TEST(JpegInfo, ComponentsGiveTheDepth) {
  FileInfo info;
  ASSERT_EQ(jpeginfo(Data("libjpeg-turbo/testorig.jpg").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 227);
  EXPECT_EQ(info.length, 149);
  EXPECT_EQ(info.bpp, 24);
  ASSERT_EQ(jpeginfo(Data("pillow/jpeg/hopper_gray.jpg").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 128);
  EXPECT_EQ(info.bpp, 8);
  ASSERT_EQ(jpeginfo(Data("image-rs/images/jpg/progressive/cat.jpg").c_str(), &info), kOk);
  EXPECT_EQ(info.bpp, 24);
}

TEST(JpegInfo, Failures) {
  FileInfo info;
  // A file that cannot be opened has its own code; one that opens but holds something else is a
  // bad JPEG.
  EXPECT_EQ(jpeginfo(Data("no-such-file.jpg").c_str(), &info), kOpenError);
  EXPECT_EQ(jpeginfo(Data("README.md").c_str(), &info), kBadJpeg);
  EXPECT_EQ(jpeginfo(Data("gif-test-suite/gif87a.gif").c_str(), &info), kBadJpeg);
}

TEST(JpegLoad, GreyGetsAGreyPaletteAndSizesAreChecked) {
  std::unique_ptr<Image> image;
  ASSERT_EQ(InfoAndLoad(Data("pillow/jpeg/hopper_gray.jpg"), jpeginfo, loadjpg, &image), kOk);
  EXPECT_EQ(image->d.bpp, 8);
  // Steps of 51 visit 0, 51, 102, 153, 204 and 255, so both ends of the ramp are included.
  for (int i = 0; i < 256; i += 51) {
    EXPECT_EQ(image->d.palette[i].r, i);
    EXPECT_EQ(image->d.palette[i].b, i);
  }
  // The file is 227 x 149 at 24 bits. Each image is wrong in one property only, so the code shows
  // which check refused it.
  Image wrongSize(227, 148, 24), wrongDepth(227, 149, 8);
  EXPECT_EQ(loadjpg(Data("libjpeg-turbo/testorig.jpg").c_str(), &wrongSize.d), kBadSize);
  EXPECT_EQ(loadjpg(Data("libjpeg-turbo/testorig.jpg").c_str(), &wrongDepth.d), kBadDepth);
}

// A file cut short is read as far as it goes and said to be so: its first rows are the whole
// file's. Cut inside its header it is an invalid file.
TEST(JpegLoad, ACutFileIsReadAsFarAsItGoes) {
  std::vector<uint8_t> bytes = kittest::ReadBytes(Data("libjpeg-turbo/testorig.jpg"));
  std::unique_ptr<Image> whole, image;
  ASSERT_EQ(InfoAndLoad(Data("libjpeg-turbo/testorig.jpg"), jpeginfo, loadjpg, &whole), kOk);
  std::string file = TempDir() + "/cut.jpg";
  WriteBytes(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  // InfoAndLoad hands over the image before it calls the loader, so the partial rows are available
  // despite the nonzero code.
  ASSERT_EQ(InfoAndLoad(file, jpeginfo, loadjpg, &image), kCutShort);
  const size_t top = image->d.bytesPerRow * 32;
  EXPECT_EQ(std::memcmp(image->d.ibuff, whole->d.ibuff, top), 0);
  WriteBytes(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300));
  EXPECT_EQ(InfoAndLoad(file, jpeginfo, loadjpg, &image), kBadJpeg);
}

// A smooth colour picture: JPEG keeps it well.
void FillColour(imgdes* image) {
  for (int y = 0; y < image->length; ++y)
    for (int x = 0; x < image->width; ++x) {
      uint8_t* p = image->Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(x * 255 / image->width);
      p[1] = static_cast<uint8_t>(y * 255 / image->length);
      // For 96 x 64, x - y runs from -63 to 95 and the value from 113 to 151, so it never wraps in
      // a byte.
      p[2] = static_cast<uint8_t>(128 + (x - y) / 4);
    }
}

std::string SaveTemp(imgdes* image, int quality, const std::string& name) {
  std::string file = TempDir() + "/" + name;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(savejpg(file.c_str(), image, quality), kOk);
  return file;
}

// Components, baseline frame and JFIF header, straight from the file.
struct JpegFacts {
  bool jfif = false, baseline = false, progressive = false;
  int components = 0;
};

// Walks the segments from just after the two-byte start marker to the first baseline or
// progressive frame header. The stored length counts its own two bytes but not the marker, hence
// the step of 2 + length: a segment at 2 with length 16 is followed by one at 20. The loop bound
// keeps b[i + 9], the component count, inside the file.
JpegFacts Inspect(const std::vector<uint8_t>& b) {
  JpegFacts f;
  f.jfif = b.size() > 11 && std::memcmp(&b[6], "JFIF", 5) == 0;
  for (size_t i = 2; i + 9 < b.size();) {
    if (b[i] != 0xFF) break;
    uint8_t marker = b[i + 1];
    size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      f.baseline = marker == 0xC0;
      f.progressive = marker == 0xC2;
      f.components = b[i + 9];
      break;
    }
    i += 2 + length;
  }
  return f;
}

TEST(JpegSave, ColourAndGreyRoundTrips) {
  Image colour(96, 64, 24);
  FillColour(&colour.d);
  Image grey(96, 64, 8);  // grey palette, but not the identity ramp
  for (int i = 0; i < 256; ++i)
    grey.d.palette[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(255 - i),
                         static_cast<uint8_t>(255 - i)};
  // The largest index is 95 * 2 + 63 = 253, so the pattern uses much of the palette without
  // wrapping.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) grey.d.Row(y)[x] = static_cast<uint8_t>(x * 2 + y);
  Image palette(96, 64, 8);  // colours: written as three components
  for (int i = 0; i < 256; ++i)
    palette.d.palette[i] = {static_cast<uint8_t>(i), 40, static_cast<uint8_t>(255 - i)};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) palette.d.Row(y)[x] = static_cast<uint8_t>(x * 2 + y);

  struct Case {
    const char* what;
    imgdes* image;
    int components, bpp;
  } cases[] = {{"colour", &colour.d, 3, 24}, {"grey", &grey.d, 1, 8}, {"palette", &palette.d, 3, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = SaveTemp(c.image, 90, std::string(c.what) + ".jpg");
    JpegFacts facts = Inspect(kittest::ReadBytes(file));
    EXPECT_TRUE(facts.jfif);
    EXPECT_TRUE(facts.baseline);
    EXPECT_EQ(facts.components, c.components);

    std::unique_ptr<Image> back;
    ASSERT_EQ(InfoAndLoad(file, jpeginfo, loadjpg, &back), kOk);
    EXPECT_EQ(back->d.bpp, c.bpp);
    // Both sides are rendered through their palettes, so colours are compared and not indices; the
    // reloaded grey file need not have the reversed palette it was saved from.
    Difference d = Compare(Render(back->d), Render(*c.image));
    ASSERT_TRUE(d.comparable);
    EXPECT_GE(d.psnr, 35.0);
    if (HaveConvert()) {
      std::string verbose = RunCommand("identify -verbose " + ShellQuote(file));
      EXPECT_NE(verbose.find("Quality: 90"), std::string::npos);
      EXPECT_NE(verbose.find("Geometry: 96x64"), std::string::npos);
      EXPECT_NE(verbose.find(c.components == 1 ? "Colorspace: Gray" : "Colorspace: sRGB"),
                std::string::npos);
    }
    if (HaveTool("djpeg")) {
      // djpeg writes PGM for one component and PPM for three, and the first two bytes tell them
      // apart.
      std::string out = RunCommand("djpeg " + ShellQuote(file) + " | head -c 2");
      EXPECT_EQ(out, c.components == 1 ? "P5" : "P6");
    }
  }
}

TEST(JpegSave, QualityIsClampedAndMatchesTheLibrarysEncoder) {
  Image colour(80, 40, 24);
  FillColour(&colour.d);
  auto bytes = [&](int quality) {
    std::string name = std::to_string(quality);
    name += ".jpg";
    return kittest::ReadBytes(SaveTemp(&colour.d, quality, name));
  };
  EXPECT_EQ(bytes(0), bytes(1));
  EXPECT_EQ(bytes(-5), bytes(1));
  EXPECT_EQ(bytes(200), bytes(100));
  EXPECT_EQ(bytes(32767), bytes(100));
  // Guards the equalities above: they would also hold if the quality were ignored.
  EXPECT_NE(bytes(1), bytes(100));
  if (HaveTool("cjpeg")) {
    // cjpeg with its defaults writes the very same file.
    std::string ppm = TempDir() + "/colour.ppm";
    std::string header = "P6\n80 40\n255\n";
    std::vector<uint8_t> data(header.begin(), header.end());
    // Takes 80 * 3 = 240 bytes of each row, leaving out any padding, since PPM rows are packed.
    for (int y = 0; y < 40; ++y) data.insert(data.end(), colour.d.Row(y), colour.d.Row(y) + 240);
    WriteBytes(ppm, data);
    for (int quality : {1, 75, 100}) {
      std::string out = TempDir() + "/cjpeg.jpg";
      ASSERT_EQ(system(("cjpeg -baseline -quality " + std::to_string(quality) + " " + ShellQuote(ppm) +
                        " > " + ShellQuote(out))
                           .c_str()),
                0);
      EXPECT_EQ(kittest::ReadBytes(out), bytes(quality)) << quality;
    }
  }
}

TEST(JpegSave, RefusalsLeaveNoFile) {
  std::string dir = TempDir() + "/jpeg-refused";
  ASSERT_EQ(system(("mkdir -p " + ShellQuote(dir)).c_str()), 0);
  Image bits(8, 8, 1);
  EXPECT_EQ(savejpg((dir + "/a.jpg").c_str(), &bits.d, 75), kBadDepth);
  Image colour(8, 8, 24);
  EXPECT_EQ(savejpg((dir + "/missing/b.jpg").c_str(), &colour.d, 75), kCreateError);
  // The listing includes hidden names, so a leftover temporary file would show up as well.
  EXPECT_EQ(Listing(dir), "");
}

}  // namespace
}  // namespace velk::kit

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

TEST(JpegLoad, CmykBecomesRgb) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::string file = TempDir() + "/cmyk.jpg";
  ASSERT_EQ(system(("convert " + ShellQuote(Data("pillow/jpeg/hopper.jpg")) +
                    " -colorspace CMYK -quality 95 " + ShellQuote(file))
                       .c_str()),
            0);
  std::unique_ptr<Image> image;
  FileInfo info;
  ASSERT_EQ(InfoAndLoad(file, jpeginfo, loadjpg, &image, &info), kOk);
  // Four stored components are still reported as 24 bits, the depth the image is then allocated
  // with.
  EXPECT_EQ(info.bpp, 24);
  Difference d = Compare(Render(image->d), DecodeWithConvert(Data("pillow/jpeg/hopper.jpg")));
  ASSERT_TRUE(d.comparable);
  // The limit is lower than in the suite because the picture went through CMYK and a second lossy
  // compression before it is compared with the original.
  EXPECT_GE(d.psnr, 30.0);
}

}  // namespace
}  // namespace velk::kit
