// Files cut short at every byte: each reader either refuses the file (cut inside what describes
// the picture) or reads it as far as it goes and says so, its rows up to the cut those of the
// whole file; never a crash or a read outside the file (the ASan build runs this too).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/codec_table.h"
#include "kit/depth.h"
#include "kit/thumbnail.h"
#include "kit_test_util.h"

namespace velk::kit {
namespace {

using testing::RunCommand;
using testing::ShellQuote;
using testing::TempDir;

struct Loaded {
  int code = 0;
  int width = 0, length = 0, bpp = 0;
  std::vector<uint8_t> rows;
};

Loaded Load(const Codec& codec, const std::string& path) {
  Loaded l;
  FileInfo info;
  l.code = codec.info(path.c_str(), &info);
  if (l.code != kOk) return l;
  imgdes image;
  l.code = cmallocimage(&image, info.width, info.length, HoldingDepth(info.bpp));
  if (l.code != kOk) return l;
  l.code = codec.load(path.c_str(), &image);
  l.width = image.width, l.length = image.length, l.bpp = image.bpp;
  if (l.code == kOk || l.code == kCutShort)
    l.rows.assign(image.ibuff, image.ibuff + image.bytesPerRow * static_cast<size_t>(image.length));
  freeimage(&image);
  return l;
}

// An uncompressed RGB TIFF with its directory first and strips of two rows after it (writers that
// put the directory last leave nothing to read once cut).
std::vector<uint8_t> DirectoryFirstTiff(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t strips = (height + 1) / 2, rowBytes = width * 3;
  const uint32_t entries = 10, after = 8 + 2 + entries * 12 + 4;
  const uint32_t bitsAt = after, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips, dataAt = countsAt + 4 * strips;
  const uint32_t tags[][3] = {{256, 4, width}, {257, 4, height},  {258, 3, bitsAt},   {259, 3, 1},
                              {262, 3, 2},     {273, 4, offsetsAt}, {277, 3, 3},       {278, 4, 2},
                              {279, 4, countsAt}, {284, 3, 1}};
  put(entries, 2);
  for (const auto& t : tags) {
    const bool many = t[0] == 258 || t[0] == 273 || t[0] == 279;
    put(t[0], 2), put(t[1], 2), put(t[0] == 258 ? 3 : many ? strips : 1, 4), put(t[2], 4);
  }
  put(0, 4);
  put(8, 2), put(8, 2), put(8, 2);
  for (uint32_t s = 0; s < strips; ++s) put(dataAt + s * 2 * rowBytes, 4);
  for (uint32_t s = 0; s < strips; ++s) put(std::min(2u, height - 2 * s) * rowBytes, 4);
  b.insert(b.end(), rgb.begin(), rgb.end());
  return b;
}

TEST(CutShort, EveryCutOfASmallPictureOfEachFormat) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const std::string source = dir.File("source.ppm");
  bool ok = false;
  RunCommand("convert -size 24x12 plasma:fractal -seed 7 -depth 8 " + ShellQuote(source), &ok);
  ASSERT_TRUE(ok);
  const struct {
    const char* name;
    GraphicType type;
    const char* options;
    bool bottomUp;    // rows stored from the bottom
    bool interlaced;  // rows stored in passes
  } cases[] = {
      {"p.jpg", kJpg, "-quality 90", false, false},     {"q.jpg", kJpg, "-interlace JPEG", false, true},
      {"p.gif", kGif, "-colors 32", false, false},      {"i.gif", kGif, "-colors 32 -interlace GIF", false, true},
      {"p.tga", kTga, "", true, false},                 {"r.tga", kTga, "-compress RLE", true, false},
      {"p.pcx", kPcx, "-colors 64", false, false},      {"t.pcx", kPcx, "", false, false},
      {"p.tif", kTif, nullptr, false, false},
      {"p.bmp", kBmp, "", true, false},                 {"c.bmp", kBmp, "-colors 16 -define bmp:format=bmp3", true, false},
  };
  // Each cut goes to an in-memory file (rewriting a file on disk thousands of times is slow).
  const int fd = memfd_create("cut", 0);
  ASSERT_GE(fd, 0);
  const std::string cut = "/proc/self/fd/" + std::to_string(fd);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = dir.File(c.name);
    if (c.options) {
      RunCommand("convert " + ShellQuote(source) + " " + c.options + " " + ShellQuote(whole), &ok);
      ASSERT_TRUE(ok);
    } else {
      bool got = false;
      std::string rgb = RunCommand("convert " + ShellQuote(source) + " -depth 8 rgb:-", &got);
      ASSERT_TRUE(got);
      testing::WriteFileBytes(whole, DirectoryFirstTiff(std::vector<uint8_t>(rgb.begin(), rgb.end()), 24, 12));
    }
    const Codec& codec = CodecOf(c.type);
    const Loaded all = Load(codec, whole);
    ASSERT_EQ(all.code, kOk);
    std::vector<uint8_t> bytes = testing::ReadFileBytes(whole);
    const size_t rowBytes = all.rows.size() / static_cast<size_t>(all.length);
    int cutShort = 0, reached = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
      ASSERT_EQ(ftruncate(fd, 0), 0);
      ASSERT_EQ(pwrite(fd, bytes.data(), n, 0), static_cast<ssize_t>(n));
      Loaded part = Load(codec, cut);
      if (part.code != kCutShort || part.rows.empty()) {
        // Cut inside the description of the picture (a TIFF cut before its directory is said to
        // be cut short, with nothing to show), or after its last pixel.
        EXPECT_TRUE(part.code == codec.infoBadCode || part.code == kOk || part.code == kCutShort) << n << " " << part.code;
        if (part.code == kOk) EXPECT_EQ(part.rows, all.rows) << n;
        continue;
      }
      ++cutShort;
      ASSERT_EQ(part.rows.size(), all.rows.size()) << n;
      // The preview shows the same part and says so.
      Thumbnail t;
      EXPECT_EQ(MakeThumbnail(Bytes(bytes.data(), n), c.type, 12, 12, nullptr, &t), kOk) << n;
      EXPECT_TRUE(t.cutShort) << n;
      // The rows come in the order they are stored; those the cut reaches are the whole file's,
      // and a longer piece reaches at least as far.
      int same = 0;
      for (int k = 0; k < all.length; ++k) {
        size_t y = static_cast<size_t>(c.bottomUp ? all.length - 1 - k : k);
        if (std::memcmp(part.rows.data() + y * rowBytes, all.rows.data() + y * rowBytes, rowBytes) != 0) break;
        ++same;
      }
      if (c.type == kJpg && !c.interlaced) {
        EXPECT_GE(same, reached) << n;
        reached = same;
      }
      // The kit's own readers and GIF leave what they did not reach at 0 (JPEG's library fills it).
      if (c.type != kJpg)
        for (size_t i = 0; i < part.rows.size(); ++i)
          if (part.rows[i] != all.rows[i] && part.rows[i] != 0) {
            ADD_FAILURE() << "cut at " << n << ": byte " << i << " is neither the picture's nor 0";
            break;
          }
    }
    EXPECT_GT(cutShort, 0);
  }
  close(fd);
}

}  // namespace
}  // namespace velk::kit
