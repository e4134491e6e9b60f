/*
 * Tests gifinfo, loadgif, savegif and getgifcomment against sample files, GIFs built in memory and
 * giflib itself. Suite inputs run through RunSuite, with GifReference supplying the expected
 * picture and the place of the first image in it; three tables name the inputs to which the
 * suites' own expectation is not applied. Comment tests write MakeGif's bytes to a file and read
 * the text back. Save tests hold savegif's output against giflib's encoder byte for byte, and the
 * last test does the same for loaded pixels and giflib's decoder. Files go into one shared
 * temporary directory under fixed names, so a test writes its file before reading it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/codecs.h"
#include "kit_gif_jpeg_tiff_support.h"

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

// The logical screen of a GIF and the position of its first image on it.
struct GifLayout {
  int screenWidth = 0, screenHeight = 0, left = 0, top = 0;
  // Stays -1 when the file ends before the image data, even though ok may then be true.
  int codeSize = -1;  // the image data's LZW minimum code size
  // Set once the position of the first image has been read; until then left and top mean nothing.
  bool ok = false;
};

// Walks the blocks by hand rather than through the kit or giflib, so the tests have an independent
// view of the file. Two-byte numbers are stored low byte first.
GifLayout ReadLayout(const std::string& file) {
  GifLayout layout;
  std::vector<uint8_t> b = kittest::ReadBytes(file);
  if (b.size() < 13) return layout;
  layout.screenWidth = b[6] | b[7] << 8;
  layout.screenHeight = b[8] | b[9] << 8;
  // The header and screen descriptor take 13 bytes; a global colour table follows when bit 0x80 is
  // set. With n in the low three bits it has 2 << n entries of 3 bytes: n = 0 gives 6 bytes, n = 7
  // gives 768.
  size_t p = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
  // Extensions may stand before the image. Each is an introducer and a label, then sub-blocks led
  // by their length, then a zero length; the bounds checks end the walk in a truncated file.
  while (p < b.size() && b[p] == 0x21) {
    p += 2;
    while (p < b.size() && b[p] != 0) p += b[p] + 1;
    ++p;
  }
  // The size test comes first so that b[p] is not read past the end. Five bytes are enough for the
  // position; the code size lies further on and has its own checks.
  if (p + 5 > b.size() || b[p] != 0x2C) return layout;
  layout.left = b[p + 1] | b[p + 2] << 8;
  layout.top = b[p + 3] | b[p + 4] << 8;
  if (p + 10 <= b.size()) {
    // The image descriptor is 10 bytes long, with its flags in the last one. A local colour table
    // is sized like the global one and has to be skipped to reach the code size.
    size_t data = p + 10 + ((b[p + 9] & 0x80) ? 3u << ((b[p + 9] & 7) + 1) : 0);
    if (data < b.size()) layout.codeSize = b[data];
  }
  layout.ok = true;
  return layout;
}

// Raw RGBA references are the composed logical screen; others are pictures ImageMagick reads.
Rgba GifReference(const std::string& ref, const std::string& input, int* left, int* top) {
  // A raw file carries no dimensions, so they come from the GIF under test. The offsets are passed
  // on because our picture is the first image alone, which may cover just a part of the screen.
  if (ref.size() > 5 && ref.compare(ref.size() - 5, 5, ".rgba") == 0) {
    GifLayout layout = ReadLayout(input);
    if (!layout.ok) return {};
    *left = layout.left;
    *top = layout.top;
    return ReadRawRgba(ref, layout.screenWidth, layout.screenHeight);
  }
  // An empty picture makes RunSuite skip this reference, so without ImageMagick the input is still
  // loaded but not compared. On this path left and top keep the caller's zeros, and Compare then
  // demands equal sizes.
  if (!HaveConvert()) return {};
  return DecodeWithConvert(ref);
}

// Inputs the suites expect to be decoded that this reader refuses, and why.
const char* const kRefusedOnPurpose[][2] = {
    {"gif-test-suite/no-data.gif", "no image at all: there is no first image to load"},
    {"gif-test-suite/image-zero-width.gif", "the first image has no columns"},
    {"gif-test-suite/image-zero-height.gif", "the first image has no rows"},
    {"gif-test-suite/image-zero-size.gif", "the first image has no pixels"},
    {"gif-test-suite/max-codes.gif", "an LZW minimum code size of 11, above the format's 8 (giflib refuses)"},
};

// Inputs whose reference shows something other than the first image, which is what the kit loads.
const char* const kOtherPicture[][2] = {
    {"gif-test-suite/images-overlap.gif", "the frame is composed of two images; the second covers the first"},
    {"gif-test-suite/dispose-restore-previous.gif", "the first frame is composed of two images"},
};

// The suite counts a picture that follows a Plain Text Extension as no frame; it is a real image.
const char* const kLoadedOnPurpose[][2] = {
    {"gif-test-suite/plain-text.gif", "a 40x8 image follows the Plain Text Extension"},
};

// N is deduced from the table, so rows can be added without keeping a count. The result is the
// row's reason, or nullptr when the path is not listed, and the callers use it as a yes or no.
template <size_t N>
const char* Find(const char* const (&table)[N][2], const std::string& path) {
  for (const auto& r : table)
    if (path == r[0]) return r[1];
  return nullptr;
}

// Returns the inputs decoded and those that matched their reference.
std::pair<int, int> CheckGifSuite(Folders folders) {
  int decoded = 0, matched = 0;
  for (const Outcome& o : RunSuite("gif", gifinfo, loadgif, GifReference, folders)) {
    SCOPED_TRACE(o.Describe());
    // An input listed in kLoadedOnPurpose falls through to the checks for decoded pictures instead
    // of being required to fail.
    if (o.row.expect == "refuse" && !Find(kLoadedOnPurpose, o.row.path)) {
      EXPECT_NE(o.code, kOk);
      continue;
    }
    if (o.row.expect == "decode" && !Find(kRefusedOnPurpose, o.row.path)) {
      EXPECT_EQ(o.code, kOk);
      EXPECT_EQ(o.bpp, 8);
    }
    // Reached with an error code by inputs refused on purpose and by rows whose expectation is
    // neither word; they count as not decoded, without a failure.
    if (o.code != kOk) continue;
    ++decoded;
    if (o.compared && !Find(kOtherPicture, o.row.path)) {
      // Indexed colours are stored without loss, so no tolerance is given: one channel off by one
      // fails.
      EXPECT_EQ(o.difference.maxDiff, 0);
      ++matched;
    }
  }
  return {decoded, matched};
}

TEST(GifSuite, DecodesTheGoodAndRefusesTheBadSafely) {
  auto [decoded, matched] = CheckGifSuite(Folders::kInRepository);
  // The loop over the table passes when there are no rows, so this lower bound is what notices a
  // missing or unreadable table.
  EXPECT_GT(decoded, 60);
  // Without ImageMagick just the raw references can be compared, so the number of matches is not
  // held to the bound.
  if (HaveConvert()) {
    EXPECT_GT(matched, 60);
  }
}

TEST(GifSuite, UnusualFilesOfTheSharedTestData) {
  VELK_SKIP_WITHOUT("imagetestsuite/");
  auto [decoded, matched] = CheckGifSuite(Folders::kSharedOnly);
  EXPECT_GT(decoded, 0);
  (void)matched;
}

// InfoAndLoad allocates the destination from these numbers, so reporting the screen's size would
// make the load work on an image of the wrong dimensions.
TEST(GifInfo, ReportsTheFirstImageNotTheScreen) {
  FileInfo info;
  // A 1x1 screen holding a 0x1 image: the image's size is what counts.
  ASSERT_EQ(gifinfo(Data("gif-test-suite/image-zero-width.gif").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.length, 1);
  EXPECT_EQ(info.bpp, 8);
  // A 32x32 screen with a 65535x1321 first image.
  ASSERT_EQ(gifinfo(Data("pillow/gif/decompression_bomb.gif").c_str(), &info), kOk);
  EXPECT_EQ(info.width, 65535);
  EXPECT_EQ(info.length, 1321);
  ASSERT_EQ(gifinfo(Data("gif-test-suite/depth1.gif").c_str(), &info), kOk);
  EXPECT_EQ(info.bpp, 8);  // whatever the colour table's size
}

TEST(GifInfo, Failures) {
  FileInfo info;
  EXPECT_EQ(gifinfo(Data("no-such-file.gif").c_str(), &info), kOpenError);
  EXPECT_EQ(gifinfo(Data("gif-test-suite/no-data.gif").c_str(), &info), kBadGif);  // no image
  EXPECT_EQ(gifinfo(Data("README.md").c_str(), &info), kBadGif);
}

// InfoAndLoad takes size and depth from the reported information, so these mismatches are produced
// by calling loadgif directly on images made by hand. The two codes tell the caller which property
// was wrong.
TEST(GifLoad, RefusesAnImageOfAnotherSizeOrDepth) {
  Image wrongSize(16, 15, 8), wrongDepth(16, 16, 24);
  EXPECT_EQ(loadgif(Data("gif-test-suite/all-reds.gif").c_str(), &wrongSize.d), kBadSize);
  EXPECT_EQ(loadgif(Data("gif-test-suite/all-reds.gif").c_str(), &wrongDepth.d), kBadDepth);
}

// A GIF built in memory: a 2-colour 1x1 picture with the given blocks before and after its image.
std::vector<uint8_t> MakeGif(const std::vector<std::vector<uint8_t>>& before,
                             const std::vector<std::vector<uint8_t>>& after = {}) {
  // Flag byte 0x80 announces a table of two colours, so the blocks of `before` start at byte 13 +
  // 6 = 19.
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                            0,   0,   0,   255, 255, 255};
  for (const auto& block : before) b.insert(b.end(), block.begin(), block.end());
  const uint8_t image[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
  b.insert(b.end(), std::begin(image), std::end(image));
  for (const auto& block : after) b.insert(b.end(), block.begin(), block.end());
  b.push_back(0x3B);
  return b;
}

// A comment extension with the text cut into sub-blocks of at most `piece` bytes.
std::vector<uint8_t> Comment(const std::string& text, size_t piece = 255) {
  // A length byte holds at most 255, so `piece` must lie between 1 and 255; zero would never
  // advance the loop. Cutting the 18 characters of "one two three four" at 5 gives pieces of 5, 5,
  // 5 and 3.
  std::vector<uint8_t> b = {0x21, 0xFE};
  for (size_t i = 0; i < text.size(); i += piece) {
    size_t n = std::min(piece, text.size() - i);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
             text.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  b.push_back(0);
  return b;
}

std::string ReadComment(const std::vector<uint8_t>& gif, const std::string& initial = "untouched") {
  std::string file = TempDir() + "/comment.gif";
  WriteBytes(file, gif);
  // The filler is not zero, so a long comment stored without its terminator would show up with
  // trailing x's. `initial` is what the caller sees when nothing is found, and must fit the buffer
  // with its terminator.
  std::vector<char> buffer(2000, 'x');
  std::strcpy(buffer.data(), initial.c_str());
  getgifcomment(file.c_str(), buffer.data(), 2000);
  return std::string(buffer.data());
}

TEST(GifComment, Cases) {
  std::string longText(2500, 'a');
  // The alphabet repeats every 26 characters and 255 is not a multiple of 26, so a sub-block lost
  // or read twice shifts the letters and is noticed.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  const std::vector<uint8_t> graphicControl = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> application = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                            'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  // The expected values fix the rules: the last comment before the first image wins, comments
  // after it are ignored, and text is cut to 1999 characters so that the terminator fits in 2000.
  struct Case {
    const char* what;
    std::vector<uint8_t> gif;
    std::string expected;
  } cases[] = {
      {"no comment", MakeGif({graphicControl}), "untouched"},
      {"200 characters", MakeGif({Comment(longText.substr(0, 200))}), longText.substr(0, 200)},
      {"sub-blocks joined", MakeGif({Comment("one two three four", 5)}), "one two three four"},
      {"longer than 1999 cut", MakeGif({Comment(longText)}), longText.substr(0, 1999)},
      {"the last of several, past other blocks",
       MakeGif({Comment("first"), application, Comment("second"), graphicControl}), "second"},
      {"after the first image: not found", MakeGif({}, {Comment("late")}), "untouched"},
      {"before and after the image", MakeGif({Comment("early")}, {Comment("late")}), "early"},
      {"carriage returns kept", MakeGif({Comment("a\rb")}), "a\rb"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadComment(c.gif), c.expected) << c.what;

  // Damaged files leave the buffer alone.
  std::vector<uint8_t> cut = MakeGif({Comment("cut short")});
  // Byte 19 starts the comment; five more bytes hold its introducer, label, length 9 and the
  // letters "cu". The sub-block thus promises seven characters that are not there, and the partial
  // text must not reach the buffer.
  cut.resize(24);
  EXPECT_EQ(ReadComment(cut), "untouched");
  std::vector<uint8_t> notGif = MakeGif({Comment("text")});
  notGif[0] = 'X';
  EXPECT_EQ(ReadComment(notGif), "untouched");
  char buffer[8] = "same";
  getgifcomment(Data("no-such-file.gif").c_str(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "same");
  // A small buffer takes size - 1 characters.
  std::string file = TempDir() + "/small.gif";
  WriteBytes(file, MakeGif({Comment("abcdefghij")}));
  getgifcomment(file.c_str(), buffer, sizeof buffer);
  // Ten characters meet a buffer of eight: seven are kept and the eighth byte is the terminator.
  EXPECT_STREQ(buffer, "abcdefg");
}

TEST(GifComment, SuiteFiles) {
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"pillow/gif/multiple_comments.gif", "Test comment 2"},
      {"pillow/gif/second_frame_comment.gif", ""},
      {"pillow/gif/comment_after_only_frame.gif", ""},
      {"pillow/gif/chi.gif", "Created with GIMP"},
      {"pillow/gif/hopper_zero_comment_subblocks.gif", nullptr},  // only: must not crash
  };
  for (const Case& c : cases) {
    // Starts out empty, so an expected "" means that no comment text was delivered.
    char buffer[2000] = "";
    getgifcomment(Data(c.file).c_str(), buffer, sizeof buffer);
    if (c.expected) {
      EXPECT_STREQ(buffer, c.expected) << c.file;
    }
  }
}

// An 8-bit image with a known pattern and a palette of distinct colours.
void FillPattern(imgdes* image, int colours) {
  // Green is 255 - i and so differs for every index; a swapped index therefore also changes the
  // colour when pictures are compared as RGBA. All 256 entries are filled, even when fewer are in
  // use.
  for (int i = 0; i < 256; ++i)
    image->palette[i] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                         static_cast<uint8_t>(i * 13)};
  image->colors = colours;
  // The remainder keeps every index below `colours`, which must be 1 to 256 for it to fit a byte.
  // Row(y)[x] addresses a pixel only in an 8-bit image.
  for (int y = 0; y < image->length; ++y)
    for (int x = 0; x < image->width; ++x)
      image->Row(y)[x] = static_cast<uint8_t>((x * 3 + y * 5) % colours);
}

// The file giflib's own line encoder writes for an 8-bit image with a colour table of `entries`.
std::vector<uint8_t> GiflibEncode(const imgdes& image, int entries) {
  // The file is overwritten by each call. An empty result means that giflib failed, which the
  // callers see as a difference from the saved bytes.
  std::string file = TempDir() + "/giflib.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, false);
  // giflib makes colour maps only with a power of two entries, so `entries` must be one; otherwise
  // map is null and the loop below would dereference it.
  ColorMapObject* map = GifMakeMapObject(entries, nullptr);
  for (int i = 0; i < map->ColorCount; ++i)
    map->Colors[i] = {image.palette[i].r, image.palette[i].g, image.palette[i].b};
  bool ok = EGifPutScreenDesc(gif, image.width, image.length, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.width, image.length, false, nullptr) == GIF_OK;
  std::vector<uint8_t> row(size_t(image.width));
  for (int y = 0; y < image.length && ok; ++y) {
    // EGifPutLine takes a writable line, so it is given a copy and the const image stays
    // untouched.
    std::memcpy(row.data(), image.Row(y), row.size());
    ok = EGifPutLine(gif, row.data(), image.width) == GIF_OK;
  }
  // The screen descriptor keeps its own copy of the map, so this one is freed here whether or not
  // writing succeeded.
  GifFreeMapObject(map);
  // Closing stands before `&& ok` so that it happens after a failed line too; its own failure also
  // counts, since the end of the file is written there.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok ? kittest::ReadBytes(file) : std::vector<uint8_t>{};
}

TEST(GifSave, RoundTripIsGif87aWithoutExtensions) {
  for (int colours : {2, 16, 200, 256}) {
    SCOPED_TRACE(colours);
    Image image(37, 23, 8);
    FillPattern(&image.d, colours);
    std::string file = TempDir() + "/round.gif";
    ASSERT_EQ(savegif(file.c_str(), &image.d), kOk);

    std::vector<uint8_t> bytes = kittest::ReadBytes(file);
    ASSERT_GT(bytes.size(), 13u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // The table size is read from the saved file because it may exceed the colours in use: 200
    // colours need a table of 256, as the format knows only powers of two.
    size_t table = (bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0;
    ASSERT_GT(bytes.size(), 13 + table);
    EXPECT_EQ(bytes[13 + table], 0x2C) << "a block stands before the image";
    EXPECT_GE(table / 3, static_cast<size_t>(colours));

    // giflib's own encoder, given the same colour table, writes the very same bytes.
    EXPECT_EQ(GiflibEncode(image.d, int(table / 3)), bytes);

    std::unique_ptr<Image> back;
    ASSERT_EQ(InfoAndLoad(file, gifinfo, loadgif, &back), kOk);
    EXPECT_EQ(back->d.width, 37);
    EXPECT_EQ(back->d.length, 23);
    for (int y = 0; y < 23; ++y)
      ASSERT_EQ(std::memcmp(back->d.Row(y), image.d.Row(y), 37), 0) << "row " << y;
    for (int i = 0; i < colours; ++i) {
      EXPECT_EQ(back->d.palette[i].r, image.d.palette[i].r);
      EXPECT_EQ(back->d.palette[i].g, image.d.palette[i].g);
      EXPECT_EQ(back->d.palette[i].b, image.d.palette[i].b);
    }
    if (HaveTool("giftext")) {
      std::string text = RunCommand("giftext " + ShellQuote(file) + " 2>&1");
      EXPECT_NE(text.find("Width = 37, Height = 23"), std::string::npos) << text;
      EXPECT_EQ(text.find("comment"), std::string::npos) << text;
      EXPECT_EQ(text.find("error"), std::string::npos) << text;
    }
    if (HaveConvert()) {
      Difference d = Compare(Render(image.d), DecodeWithConvert(file));
      ASSERT_TRUE(d.comparable);
      EXPECT_EQ(d.maxDiff, 0);
    }
  }
}

TEST(GifSave, LongNoisyPicturesMatchGiflibsEncoder) {
  // Enough codes to fill the string table many times over: clear codes and 12-bit codes.
  for (int colours : {4, 256}) {
    Image image(300, 211, 8);
    FillPattern(&image.d, colours);
    // A fixed seed gives the same picture on every run, and the unsigned arithmetic wraps in a
    // defined way. About two pixels in three are replaced; the others keep the pattern, so both
    // short and longer strings occur.
    uint32_t seed = 12345;
    for (int y = 0; y < 211; ++y)
      for (int x = 0; x < 300; ++x) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 3) image.d.Row(y)[x] = static_cast<uint8_t>((seed >> 8) % colours);
      }
    std::string file = TempDir() + "/noisy.gif";
    ASSERT_EQ(savegif(file.c_str(), &image.d), kOk);
    // Both colour counts are powers of two, so they can serve directly as giflib's table size.
    EXPECT_EQ(GiflibEncode(image.d, colours), kittest::ReadBytes(file)) << colours;
    std::unique_ptr<Image> back;
    ASSERT_EQ(InfoAndLoad(file, gifinfo, loadgif, &back), kOk);
    for (int y = 0; y < 211; ++y) ASSERT_EQ(std::memcmp(back->d.Row(y), image.d.Row(y), 300), 0);
  }
}

TEST(GifSave, RefusedDepthsAndUncreatableFilesLeaveNothing) {
  std::string dir = TempDir() + "/refused";
  ASSERT_EQ(system(("mkdir -p " + ShellQuote(dir)).c_str()), 0);
  Image colour(8, 8, 24), bits(8, 8, 1);
  EXPECT_EQ(savegif((dir + "/a.gif").c_str(), &colour.d), kBadDepth);
  EXPECT_EQ(savegif((dir + "/b.gif").c_str(), &bits.d), kBadDepth);
  Image ok(8, 8, 8);
  EXPECT_EQ(savegif((dir + "/missing/c.gif").c_str(), &ok.d), kCreateError);
  // The listing includes hidden names, so a temporary file left by a refused save would be seen as
  // well.
  EXPECT_EQ(Listing(dir), "");
}

TEST(GifSave, AFailedWriteLeavesNoFileAndKeepsTheOldOne) {
  std::string dir = TempDir() + "/full";
  ASSERT_EQ(system(("mkdir -p " + ShellQuote(dir)).c_str()), 0);
  std::string file = dir + "/old.gif";
  WriteBytes(file, {'o', 'l', 'd'});
  Image image(600, 600, 8);
  FillPattern(&image.d, 256);
  // Writes beyond 4 KB fail as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Lowering just the soft limit allows it to be raised again. The picture must encode to more
  // than 4096 bytes, or the save would succeed.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = savegif(file.c_str(), &image.d);
  // Restored before any check, so that later files and the test program's own output are not cut
  // off.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_NE(result, kOk);
  EXPECT_EQ(Listing(dir), "old.gif\n");
  // Three bytes are the length of "old": the earlier file was neither replaced nor truncated.
  EXPECT_EQ(kittest::ReadBytes(file).size(), 3u);
}

}  // namespace
}  // namespace velk::kit

namespace velk::kit {
namespace {

using namespace velk::kit::kittest;

// The first image as giflib's own line decoder gives it (rows in file order, interlace undone);
// empty when giflib refuses it.
std::vector<uint8_t> DecodeWithGiflib(const std::string& file, int* width, int* height,
                                      int* colours) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  std::vector<uint8_t> pixels;
  if (!gif) return pixels;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      // The inner break leaves only this loop. After an error block is still set, which the next
      // line uses to tell a damaged extension from one that reached its terminator.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) break;
      if (block) break;
      continue;
    }
    // The end-of-file record also stops here, so a GIF without an image gives an empty result.
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    *width = gif->Image.Width;
    *height = gif->Image.Height;
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    *colours = map ? map->ColorCount : 256;
    // Larger pictures are reported like refused ones, and the caller then expects the kit to fail
    // too. The 65535x1321 picture, 86571735 pixels, is above this bound and also above
    // InfoAndLoad's 67108864.
    if (int64_t{*width} * *height > (1 << 24) || *width == 0 || *height == 0) break;
    std::vector<uint8_t> all(size_t(*width) * *height);
    bool ok = true;
    // Interlaced lines arrive in four passes. For 10 rows these are 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9; each line is decoded straight into its final place.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (gif->Image.Interlace ? 4 : 1) && ok; ++pass)
      for (int y = gif->Image.Interlace ? kStart[pass] : 0; y < *height && ok;
           y += gif->Image.Interlace ? kStep[pass] : 1)
        ok = DGifGetLine(gif, &all[size_t(y) * *width], *width) == GIF_OK;
    // One failed line discards the whole picture, so damaged image data counts as refused rather
    // than partly decoded.
    if (ok) pixels = std::move(all);
    break;
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

TEST(GifLoad, OurLzwDecoderAgreesWithGiflibs) {
  int agreed = 0;
  for (Folders folders : {Folders::kInRepository, Folders::kSharedOnly}) {
    // Prints a note and goes on instead of skipping, so the files in the repository are still
    // checked without the shared folder.
    if (folders == Folders::kSharedOnly && !velk::testdata::Available("imagetestsuite/")) {
      std::printf("%s\n", velk::testdata::MissingNote("imagetestsuite/").c_str());
      continue;
    }
    for (const Expectation& row : Expectations("gif", folders)) {
      SCOPED_TRACE(row.path);
      int width = 0, height = 0, colours = 0;
      std::vector<uint8_t> theirs = DecodeWithGiflib(Data(row.path), &width, &height, &colours);
      std::unique_ptr<Image> image;
      int code = InfoAndLoad(Data(row.path), gifinfo, loadgif, &image);
      if (theirs.empty()) {
        EXPECT_NE(code, kOk);
        continue;
      }
      // giflib does not look at the colour table, and takes a code size of 0; the kit refuses
      // indices beyond the table and code sizes outside 1 to 8.
      if (code == kBadGif) {
        int codeSize = ReadLayout(Data(row.path)).codeSize;
        // `theirs` is not empty here, so the maximum exists. With a table of 4 colours an index of
        // 4 or more justifies the refusal; a refusal for any other reason fails the test.
        EXPECT_TRUE(*std::max_element(theirs.begin(), theirs.end()) >= colours || codeSize == 0);
        continue;
      }
      ASSERT_EQ(code, kOk);
      ASSERT_EQ(image->d.width, width);
      ASSERT_EQ(image->d.length, height);
      // Comparing in one block relies on ibuff holding the rows top down and without padding, as
      // `theirs` does.
      EXPECT_EQ(std::memcmp(image->d.ibuff, theirs.data(), theirs.size()), 0);
      ++agreed;
    }
  }
  EXPECT_GT(agreed, 70);
}

}  // namespace
}  // namespace velk::kit
