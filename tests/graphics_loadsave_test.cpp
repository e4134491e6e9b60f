/*
 * Exercises LoadImage, AllocateImage and SaveImage on sample pictures and on damaged ones made
 * here. The fixture gives each test its own current directory, where velk.log collects the
 * messages, and points VELKTMP there for images that do not fit in memory. LoadImage returns 0 or
 * -1, so the reason for a failure is read from the log. A successful load fills the global
 * ImageInfo and leaves an image that the test must free, since the fixture compares the number of
 * live images before and after.
 */
#include "ui/reporter.h"
#include "graphics/loadsave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <tiffio.h>

#include "kit/codec_table.h"
#include "kit/codecs.h"
#include "platform/console.h"
#include "process_util.h"
#include "state/globals.h"

namespace {

using velk::kit::imgdes;

std::string Data(const std::string& name) { return std::string(VELK_TESTDATA) + "/" + name; }

// A deflate-coded grey TIFF whose header is sound but whose strip is garbage: only decoding the
// pixels finds the fault.
void WriteGarbledTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A fatal assertion only leaves this function, which must therefore return void; the calling
  // test carries on.
  ASSERT_NE(tif, nullptr);
  const uint32_t side = 64;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // One strip takes all 64 rows, so the single write below completes the picture.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
  std::vector<uint8_t> garbage(600);
  // The first byte is 0 * 37 + 11 = 0x0B. Its low four bits name the compression method, and zlib
  // accepts only 8 there, so decoding fails at once.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  // The raw call stores the bytes as they are, without passing them through the deflate coder that
  // the tag names.
  TIFFWriteRawStrip(tif, 0, garbage.data(), static_cast<tmsize_t>(garbage.size()));
  TIFFClose(tif);
}

// Command-line message routing (errors go to velk.log in a fresh current directory) and a fresh
// VELKTMP for disk images.
class LoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velk::platform::InstallHeadless();
    velk::SetRunMode(1);
    velk::iMouse = 0;
    velk::ImageInfo = {};
    // The old value is copied, because the pointer from getenv may not outlast the setenv below.
    // hadTmp_ keeps a variable that was unset apart from one that was set but empty.
    const char* old = std::getenv("VELKTMP");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("VELKTMP", dir_.path().c_str(), 1);
    live_ = velk::kit::LiveImages();
  }
  void TearDown() override {
    // The limit outlives the test that set it; left in place, it would push images of later tests
    // to disk.
    velk::kit::LimitConventionalMemory(0);
    if (hadTmp_) setenv("VELKTMP", oldTmp_.c_str(), 1);
    else unsetenv("VELKTMP");
    EXPECT_EQ(velk::kit::LiveImages(), live_) << "an image was not released";
  }
  std::string Log() const { return velktest::ReadWhole(dir_ / "velk.log"); }
  // Lets a loop compare the message of each case by itself. The result of remove is ignored, as
  // there may be no log yet.
  void ClearLog() const { std::remove((dir_ / "velk.log").c_str()); }

  velktest::TempDir dir_;
  // Must be declared after dir_, whose path it takes. Members are destroyed in reverse order, so
  // this one also ends before the directory does.
  velktest::ChangeDir cd_{dir_.path()};
  std::string oldTmp_;
  bool hadTmp_ = false;
  int live_ = 0;
};

TEST_F(LoadSaveTest, LoadsAndHandsTheImageToTheCaller) {
  imgdes image;
  int16_t type = -1;
  ASSERT_EQ(velk::LoadImage(Data("pillow/gif/hopper.gif").c_str(), &type, &image), 0);
  EXPECT_EQ(type, velk::kGif);
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.bpp, 8);
  EXPECT_EQ(velk::ImageInfo.iWidth, 128);
  EXPECT_EQ(velk::ImageInfo.iBitsPerPixel, 8);
  // Exactly one more image than at the start: the one handed over, with no working copy left
  // behind.
  EXPECT_EQ(velk::kit::LiveImages(), live_ + 1);
  EXPECT_EQ(Log(), "");
  velk::kit::freeimage(&image);
}

// Depths the kit holds in another (2 and 4 bits in 8, 16 and 32 in 24) are reserved at that depth
// and load; the header's own number stays in the information.
TEST_F(LoadSaveTest, EveryDepthIsLoadedAtTheDepthItIsHeldIn) {
  const struct {
    const char* file;
    // header is the depth expected in ImageInfo, held the depth of the image in memory. pal4.bmp
    // says 4 but is held at 8, while pal1.bmp stays at 1.
    int header, held;
  } cases[] = {{"bmpsuite/g/pal4.bmp", 4, 8}, {"bmpsuite/g/pal4rle.bmp", 4, 8}, {"bmpsuite/g/rgb16-565.bmp", 16, 24},
               {"bmpsuite/g/rgb32bf.bmp", 32, 24}, {"bmpsuite/g/pal1.bmp", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    imgdes image;
    int16_t type = -1;
    ASSERT_EQ(velk::LoadImage(Data(c.file).c_str(), &type, &image), 0);
    EXPECT_EQ(image.bpp, c.held);
    EXPECT_EQ(velk::ImageInfo.iBitsPerPixel, c.header);
    EXPECT_EQ(Log(), "");
    velk::kit::freeimage(&image);
  }
}

// VELK_MAX_PIXELS bounds the pictures a load takes on: one over it is refused with its size and the
// limit before anything is reserved.
TEST_F(LoadSaveTest, APictureOverThePixelLimitIsRefused) {
  // 128 x 128 is 16384 pixels, so a limit of 16383 refuses the picture by one pixel and a limit of
  // 16384 still lets it in.
  const std::string file = Data("pillow/gif/hopper.gif");  // 128 x 128
  for (const char* limit : {"16383", "16384", ""}) {
    SCOPED_TRACE(limit);
    ClearLog();
    setenv("VELK_MAX_PIXELS", limit, 1);
    imgdes image;
    int16_t type = -1;
    const bool over = std::string(limit) == "16383";
    EXPECT_EQ(velk::LoadImage(file.c_str(), &type, &image), over ? -1 : 0);
    EXPECT_EQ(Log(), over ? file + " is 128x128, 16384 pixels: more than VELK_MAX_PIXELS (16383).\n" : "");
    EXPECT_EQ(velk::kit::LiveImages(), live_ + (over ? 0 : 1));
    velk::kit::freeimage(&image);
  }
  // The fixture restores only VELKTMP, so this variable has to be removed here or it would bound
  // the loads of later tests. The loop uses EXPECT and not ASSERT, so a failed check still gets to
  // this line.
  unsetenv("VELK_MAX_PIXELS");
}

TEST_F(LoadSaveTest, MessagesOfEachFailure) {
  std::string cutJpeg = (dir_ / "cut.jpg").string();
  std::string jpeg = velktest::ReadWhole(Data("libjpeg-turbo/testorig.jpg"));
  // Half the file keeps the header, so the examination passes and the loss is met only when the
  // pixels are decoded.
  velktest::WriteWhole(cutJpeg, jpeg.substr(0, jpeg.size() / 2));
  std::string missing = (dir_ / "absent.gif").string();
  std::string garbled = (dir_ / "garbled.tif").string();
  WriteGarbledTiff(garbled);
  struct Case {
    std::string file, message;
  } cases[] = {
      {missing, "Can't open " + missing + "."},
      {Data("gif-test-suite/image-zero-width.gif"),
       Data("gif-test-suite/image-zero-width.gif") + " has a bad length or width."},
      {Data("gif-test-suite/invalid-code.gif"),
       Data("gif-test-suite/invalid-code.gif") + " is an invalid GIF file."},
      // A fault found only while decoding is no memory shortage; a file cut short is said so.
      {cutJpeg, cutJpeg + " is cut short."},
      {garbled, garbled + " is an invalid TIFF file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ClearLog();
    velk::ImageInfo = {};
    imgdes image;
    int16_t type = -1;
    EXPECT_EQ(velk::LoadImage(c.file.c_str(), &type, &image), -1);
    EXPECT_EQ(Log(), c.message + "\n");
    // A failed load leaves no buffer with the caller, even when the fault came after the image had
    // been reserved.
    EXPECT_EQ(image.ibuff, nullptr);
    EXPECT_EQ(velk::kit::LiveImages(), live_);
  }
}

TEST_F(LoadSaveTest, AMissingFileAfterAnotherGivesOnlyTheOpenMessage) {
  imgdes image;
  int16_t type;
  // This load leaves 128 x 128 in ImageInfo. If the next one went on after its failed open, it
  // would find a usable size there and could log a second message.
  ASSERT_EQ(velk::LoadImage(Data("pillow/gif/hopper.gif").c_str(), &type, &image), 0);
  velk::kit::freeimage(&image);
  std::string missing = (dir_ / "gone.gif").string();
  EXPECT_EQ(velk::LoadImage(missing.c_str(), &type, &image), -1);
  EXPECT_EQ(Log(), "Can't open " + missing + ".\n");
  EXPECT_EQ(velk::ImageInfo.iWidth, 128);  // the failed examination changed nothing
}

TEST_F(LoadSaveTest, AllocationOrderAndTheDiskFallback) {
  imgdes image;
  // Depth 4 is refused here although 4-bit files load, because a load asks for the depth the image
  // is held in, which is 8 for them.
  EXPECT_EQ(velk::AllocateImage(&image, 10, 10, 4), velk::kit::kBadDepth);
  EXPECT_EQ(velk::AllocateImage(&image, 0, 10, 8), velk::kit::kBadSize);
  EXPECT_EQ(velk::AllocateImage(&image, 10, -1, 8), velk::kit::kBadSize);
  ASSERT_EQ(velk::AllocateImage(&image, 100, 100, 24), 0);
  EXPECT_EQ(image.kind, velk::kit::MemoryKind::kConventional);
  velk::kit::freeimage(&image);

  // Too little conventional memory: the image goes to a (deleted) file in VELKTMP.
  velk::kit::LimitConventionalMemory(1000);
  // 100 x 100 pixels at 3 bytes are 30,000 bytes, well over the limit of 1000.
  ASSERT_EQ(velk::AllocateImage(&image, 100, 100, 24), 0);
  EXPECT_EQ(image.kind, velk::kit::MemoryKind::kDisk);
  // Linux lists a mapped file by its path even after it has been deleted, so the mapping can be
  // seen here though the directory shows no file.
  std::string maps = velktest::ReadWhole("/proc/self/maps");
  EXPECT_NE(maps.find(dir_.path().string() + "/"), std::string::npos);
  // Row 99 is the last, and byte 299 is the last of its 100 * 3, so a mapping that was too short
  // would fail here.
  image.Row(99)[299] = 7;  // the whole image is writable
  velk::kit::freeimage(&image);
  // Freeing must remove the mapping as well, otherwise the disk space stays taken.
  EXPECT_EQ(velktest::ReadWhole("/proc/self/maps").find(dir_.path().string() + "/"),
            std::string::npos);

  // And no room on disk either: the memory message of the allocation step.
  setenv("VELKTMP", (dir_ / "no-such-directory").c_str(), 1);
  int16_t type;
  // The limit of 1000 bytes still holds and the picture needs 128 * 128 = 16384, so memory and
  // disk both fail.
  EXPECT_EQ(velk::LoadImage(Data("pillow/gif/hopper.gif").c_str(), &type, &image), -1);
  EXPECT_EQ(Log(), "Not enough memory to load image.\n");
}

TEST_F(LoadSaveTest, LoadingIntoADiskImage) {
  // No picture fits in one byte, so the JPEG is decoded straight into a file mapping.
  velk::kit::LimitConventionalMemory(1);
  imgdes image;
  int16_t type;
  ASSERT_EQ(velk::LoadImage(Data("libjpeg-turbo/testorig.jpg").c_str(), &type, &image), 0);
  EXPECT_EQ(image.kind, velk::kit::MemoryKind::kDisk);
  EXPECT_EQ(image.bpp, 24);
  velk::kit::freeimage(&image);
}

std::string Head(const std::string& file, size_t n) {
  return velktest::ReadWhole(file).substr(0, n);
}

TEST_F(LoadSaveTest, SavingStepCallsTheSaverOfTheType) {
  imgdes colour, palette, bits;
  ASSERT_EQ(velk::AllocateImage(&colour, 20, 10, 24), 0);
  ASSERT_EQ(velk::AllocateImage(&palette, 20, 10, 8), 0);
  ASSERT_EQ(velk::AllocateImage(&bits, 20, 10, 1), 0);
  struct Case {
    // SaveImage does not convert depths: the pairs expected to give -26 are GIF and PCX at 24
    // bits, TGA at 8 and JPEG at 1.
    int16_t type;
    imgdes* image;
    int result;
    // Null for refused saves and for TGA, which has no signature at its start. The strings stop
    // before any zero byte, because strlen sets how much is compared.
    const char* magic;  // the file's first bytes when written
  } cases[] = {
      {velk::kBmp, &colour, 0, "BM"},   {velk::kGif, &colour, -26, nullptr},
      {velk::kJpg, &colour, 0, "\xFF\xD8"}, {velk::kPcx, &colour, -26, nullptr},
      {velk::kTga, &colour, 0, nullptr}, {velk::kTif, &colour, 0, "II*"},
      {velk::kGif, &palette, 0, "GIF87a"}, {velk::kPcx, &palette, 0, "\x0A"},
      {velk::kTga, &palette, -26, nullptr}, {velk::kJpg, &bits, -26, nullptr},
      {velk::kTif, &bits, 0, "II*"},     {velk::kBmp, &bits, 0, "BM"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The names have no extension, so only the type argument can choose the saver.
    std::string file = (dir_ / ("out" + std::to_string(n++))).string();
    SCOPED_TRACE(file);
    EXPECT_EQ(velk::SaveImage(c.type, file.c_str(), c.image, 75), c.result);
    // A refused save must not leave a partly written file with content.
    EXPECT_EQ(velktest::ReadWhole(file).empty(), c.result != 0);
    if (c.magic) {
      EXPECT_EQ(Head(file, std::strlen(c.magic)), c.magic);
    }
  }
  // The quality reaches the JPEG saver and is clamped there.
  std::string zero = (dir_ / "zero.jpg").string(), one = (dir_ / "one.jpg").string();
  // Quality 0 through SaveImage must give the same bytes as quality 1 passed directly to savejpg,
  // which shows both the passing on and the lower bound.
  EXPECT_EQ(velk::SaveImage(velk::kJpg, zero.c_str(), &colour, 0), 0);
  EXPECT_EQ(velk::kit::savejpg(one.c_str(), &colour, 1), 0);
  EXPECT_EQ(velktest::ReadWhole(zero), velktest::ReadWhole(one));
  velk::kit::freeimage(&colour);
  velk::kit::freeimage(&palette);
  velk::kit::freeimage(&bits);
}

}  // namespace
