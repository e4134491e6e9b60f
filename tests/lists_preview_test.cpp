// The preview beside the lists: thumbnails of every format at reduced size, the archive entry
// decoded in memory, captions for bad input, where the preview goes, and the picture following
// the highlight on a headless console.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "archive/entry_memory.h"
#include "archive/format.h"
#include "archive/store.h"
#include "kit/codec_table.h"
#include "graphics_show_support.h"
#include "lists_support.h"
#include "many_scans_jpeg.h"
#include "kit/thumbnail.h"
#include "lists/preview.h"
#include "lists/preview_worker.h"
#include "platform/overlay.h"

namespace velk {
namespace {

using namespace testing_support;

// Four areas of distinct colours: red top left, green top right, blue bottom left, yellow bottom
// right (wider than high, so that the thumbnail's proportions show too).
kit::Rgb Quadrant(int x, int y, int width, int length) {
  bool right = x >= width / 2, bottom = y >= length / 2;
  if (!bottom) return right ? kit::Rgb{0, 255, 0} : kit::Rgb{255, 0, 0};
  return right ? kit::Rgb{255, 255, 0} : kit::Rgb{0, 0, 255};
}
ColourAt Quadrants(int width, int length) {
  return [=](int x, int y) { return Quadrant(x, y, width, length); };
}

bool Near(const uint8_t* p, kit::Rgb c, int tolerance = 48) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

std::vector<uint8_t> Bytes(const std::string& name) {
  std::string s = ReadFile(name);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The quadrant colours at the centre of each quarter of an RGB picture.
void ExpectQuadrants(const uint8_t* rgb, int width, int height, const std::string& what) {
  auto at = [&](int x, int y) { return rgb + (static_cast<size_t>(y) * width + x) * 3; };
  EXPECT_TRUE(Near(at(width / 4, height / 4), {255, 0, 0})) << what;
  EXPECT_TRUE(Near(at(3 * width / 4, height / 4), {0, 255, 0})) << what;
  EXPECT_TRUE(Near(at(width / 4, 3 * height / 4), {0, 0, 255})) << what;
  EXPECT_TRUE(Near(at(3 * width / 4, 3 * height / 4), {255, 255, 0})) << what;
}

TEST(Thumbnail, EveryFormatAtReducedSizeWithItsColoursInPlace) {
  ScratchDir dir;
  struct Case {
    const char* name;
    int bpp;
    GraphicType format;
  } const cases[] = {
      {"q.bmp", 24, kBmp}, {"q8.bmp", 8, kBmp},
      {"q.gif", 8, kGif},  {"q.jpg", 24, kJpg},
      {"q.pcx", 8, kPcx},  {"q.tga", 24, kTga},
      {"q.tif", 24, kTif},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WritePicture(c.name, 320, 160, c.bpp, Quadrants(320, 160)), 0) << c.name;
    std::vector<uint8_t> file = Bytes(c.name);
    kit::Thumbnail t;
    ASSERT_EQ(kit::MakeThumbnail(kit::Bytes(file.data(), file.size()), c.format, 23, 16, nullptr, &t), 0) << c.name;
    EXPECT_EQ(t.info.width, 320) << c.name;
    EXPECT_EQ(t.info.length, 160) << c.name;
    EXPECT_EQ(t.width, 23) << c.name;  // 2:1 into 23 x 16
    EXPECT_EQ(t.height, 12) << c.name;
    ASSERT_EQ(t.rgb.size(), 23u * 12 * 3);
    ExpectQuadrants(t.rgb.data(), t.width, t.height, c.name);
  }
  // A picture smaller than the box is enlarged to fill it.
  ASSERT_EQ(WritePicture("small.bmp", 4, 4, 24, Quadrants(4, 4)), 0);
  std::vector<uint8_t> file = Bytes("small.bmp");
  kit::Thumbnail t;
  ASSERT_EQ(kit::MakeThumbnail(kit::Bytes(file.data(), file.size()), kBmp, 16, 16, nullptr, &t), 0);
  EXPECT_EQ(t.width, 16);
  ExpectQuadrants(t.rgb.data(), t.width, t.height, "small.bmp");
}

// A BMP header for 30000 x 30000 pixels of 8 bits, RLE8, with a few hundred bytes of data.
std::vector<uint8_t> HugeRleBmp() {
  std::vector<uint8_t> b(54 + 1024 + 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, 30000);
  put32(22, 30000);
  b[26] = 1, b[28] = 8;
  put32(30, 1);  // RLE8
  put32(34, 4);
  b[54 + 1024] = 0, b[54 + 1025] = 1;  // end of picture
  return b;
}

TEST(Thumbnail, BadInputIsRefusedWithoutTakingTheMemory) {
  ScratchDir dir;
  std::vector<uint8_t> huge = HugeRleBmp();
  kit::Thumbnail t;
  EXPECT_EQ(kit::MakeThumbnail(kit::Bytes(huge.data(), huge.size()), kBmp, 23, 16, nullptr, &t),
            kit::kNoMemory);
  EXPECT_EQ(t.info.width, 30000);  // the caption can still name the size

  ASSERT_EQ(WritePicture("q.jpg", 320, 160, 24, Quadrants(320, 160)), 0);
  std::vector<uint8_t> jpeg = Bytes("q.jpg");
  jpeg.resize(jpeg.size() / 2);  // cut in the middle of the scan: shown as far as it goes
  EXPECT_EQ(kit::MakeThumbnail(kit::Bytes(jpeg.data(), jpeg.size()), kJpg, 23, 16, nullptr, &t), kit::kOk);
  EXPECT_TRUE(t.cutShort);
  std::vector<uint8_t> junk(500, 0x5A);
  for (auto format : {kGif, kTif, kPcx, kTga})
    EXPECT_NE(kit::MakeThumbnail(kit::Bytes(junk.data(), junk.size()), format, 23, 16, nullptr, &t), 0);
  std::atomic<bool> cancel{true};
  EXPECT_EQ(kit::MakeThumbnail(kit::Bytes(Bytes("q.jpg").data(), 0), kJpg, 23, 16, &cancel, &t),
            kit::kBadJpeg);
  std::vector<uint8_t> good = Bytes("q.jpg");
  EXPECT_EQ(kit::MakeThumbnail(kit::Bytes(good.data(), good.size()), kJpg, 23, 16, &cancel, &t),
            kit::kThumbnailCancelled);
}

// A progressive file of thousands of scans is refused by the preview as the loader refuses it,
// after at most the loader's number of scans; a few repeated scans are only a warning.
TEST(Thumbnail, ManyScansAreRefusedAsTheLoaderRefusesThem) {
  ScratchDir dir;
  for (int repeats : {10, 2000}) {
    SCOPED_TRACE(repeats);
    const std::string file = velktest::ManyScansJpeg(1024, 1024, repeats);
    const int expected = repeats > kit::kMaxJpegScans ? kit::kBadJpeg : kit::kOk;
    kit::Thumbnail t;
    EXPECT_EQ(kit::MakeThumbnail(kit::Bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size()), kJpg, 23,
                                 16, nullptr, &t),
              expected);
    std::FILE* out = std::fopen("many.jpg", "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    kit::imgdes image;
    ASSERT_EQ(kit::cmallocimage(&image, 1024, 1024, 8), 0);
    EXPECT_EQ(kit::loadjpg("many.jpg", &image), expected);
    kit::freeimage(&image);
  }
}

// The worker's thread never takes a break (SIGINT, SIGTERM ...): those stay with the thread that
// owns the console, whose handler restores the terminal.
TEST(PreviewWorkerThread, HoldsOffTheSignalsThatEndTheRun) {
  auto tasks = [] {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(e.path().filename());
    return ids;
  };
  const std::set<std::string> before = tasks();
  PreviewWorker worker(GetPreviewCache());
  std::set<std::string> added;
  for (const std::string& id : tasks())
    if (!before.count(id)) added.insert(id);
  ASSERT_EQ(added.size(), 1u);
  std::ifstream status("/proc/self/task/" + *added.begin() + "/status");
  std::string line;
  unsigned long long blocked = 0;
  while (std::getline(status, line))
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) EXPECT_TRUE(blocked >> (sig - 1) & 1) << sig;
}

TEST(PreviewPlacement, FreeAreasOfTheTerminal) {
  struct Case {
    int mode, columns, rows;
    PreviewArea expected;
  } const cases[] = {
      {0, 80, 25, {5, 58, 23, 9}},     // beside the graphic files
      {31, 80, 25, {5, 58, 23, 9}},
      {30, 80, 25, {}},                // the archive lists leave no room
      {0, 80, 24, {5, 58, 23, 9}},     // 24 rows: the same free columns (the console leaves out
                                       // a row outside them)
      {0, 80, 23, {}},                 // shorter: nowhere
      {32, 120, 40, {1, 82, 39, 39}},  // right of the screen, the last row left free
      {34, 90, 60, {26, 1, 90, 34}},   // below it
      {0, 200, 60, {1, 82, 100, 40}},  // large terminals: capped
  };
  for (const Case& c : cases) {
    PreviewArea a = FindPreviewArea(c.mode, c.columns, c.rows);
    EXPECT_EQ(a.row, c.expected.row) << c.mode << " " << c.columns << "x" << c.rows;
    EXPECT_EQ(a.column, c.expected.column) << c.mode << " " << c.columns << "x" << c.rows;
    EXPECT_EQ(a.columns, c.expected.columns) << c.mode << " " << c.columns << "x" << c.rows;
    EXPECT_EQ(a.rows, c.expected.rows) << c.mode << " " << c.columns << "x" << c.rows;
    EXPECT_EQ(a.onScreen, a.column == 58) << c.mode << " " << c.columns << "x" << c.rows;
  }
  EXPECT_FALSE(ModeHasPreview(1));  // archives and directories are no pictures
  EXPECT_FALSE(ModeHasPreview(2));
}

TEST(PreviewCaption, SizeDepthSavingAndFailures) {
  kit::FileInfo info{1920, 1080, 24};
  EXPECT_EQ(PictureCaption(info, nullptr, 23), "1920 x 1080, 24 bit");
  FileRecord entry;
  entry.lOldSize = 1000;
  entry.lNewSize = 570;
  EXPECT_EQ(PictureCaption(info, &entry, 40), "1920 x 1080, 24 bit, saved 43%");
  EXPECT_EQ(PictureCaption(info, &entry, 23), "1920x1080 24 bit -43%");
  EXPECT_EQ(PictureCaption(info, &entry, 40, true), "1920 x 1080, 24 bit, cut short");
  EXPECT_EQ(PictureCaption(info, nullptr, 26, true), "1920x1080 24 bit cut short");
  PreviewResult r;
  r.outcome = PreviewOutcome::kTooLarge;
  r.thumbnail.info = {30000, 30000, 8};
  EXPECT_EQ(FailureCaption(r, 40), "30000 x 30000: too large to show");
  EXPECT_EQ(FailureCaption(r, 23), "30000x30000: too large");
  r.outcome = PreviewOutcome::kCannotDecode;
  r.thumbnail.info = {300, 200, 24};
  EXPECT_EQ(FailureCaption(r, 23), "300 x 200: damaged");
  EXPECT_EQ(FailureCaption(r, 30), "300 x 200: damaged picture");
  r.outcome = PreviewOutcome::kDamagedEntry;
  EXPECT_EQ(FailureCaption(r, 30), "damaged entry, not shown");
  EXPECT_EQ(FailureCaption(r, 23), "damaged entry");
}

// The sorted names in a directory.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class PreviewOnConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    console = &platform::InstallHeadless();
    console->overlays = true;
    GetPreviewCache().Clear();
    SetPreviewsOn(true);
  }
  void TearDown() override { platform::InstallHeadless(); }
  // Runs the list's idle work until the overlay shows (false after 10 s).
  bool WaitForOverlay(ListPreview& preview) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!console->overlay) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      preview.Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The colour of the overlay's picture at a fraction of its cells (upper half of the cell).
  const platform::OverlayCell& CellAt(double fx, double fy) {
    cells = platform::OverlayBlockCells(*console->overlay);
    int left = console->overlay->columns, right = -1, bottom = -1;
    for (int r = 0; r < console->overlay->rows; ++r)
      for (int x = 0; x < console->overlay->columns; ++x)
        if (cells[r * console->overlay->columns + x].ch == 0x2580) {
          left = std::min(left, x), right = std::max(right, x), bottom = std::max(bottom, r);
        }
    int x = left + static_cast<int>(fx * (right - left + 1)), r = static_cast<int>(fy * (bottom + 1));
    return cells[r * console->overlay->columns + x];
  }
  std::string CaptionText() {
    cells = platform::OverlayBlockCells(*console->overlay);
    std::string text;
    for (const auto& c : cells)
      if (c.ch != 0x2580 && c.ch != ' ') text += static_cast<char>(c.ch);
    return text;
  }
  platform::HeadlessConsole* console = nullptr;
  std::vector<platform::OverlayCell> cells;
};

TEST_F(PreviewOnConsole, FollowsTheHighlightBesideTheFileList) {
  ScratchDir dir;
  ASSERT_EQ(WritePicture("a.bmp", 64, 48, 24, Quadrants(64, 48)), 0);
  ASSERT_EQ(WritePicture("b.gif", 40, 40, 8, Solid({255, 0, 255})), 0);
  FileRecord list[2];
  std::strcpy(list[0].szName, "a.bmp");
  std::strcpy(list[1].szName, "b.gif");
  platform::CellBuffer before = console->screen;
  ListPreview preview(list, 2, 0);
  ASSERT_TRUE(WaitForOverlay(preview));
  const platform::Overlay& o = *console->overlay;
  EXPECT_EQ(o.row, 5);
  EXPECT_EQ(o.column, 58);
  EXPECT_EQ(o.columns, 23);
  EXPECT_LE(o.rows, 9);
  EXPECT_TRUE(Near(CellAt(0.25, 0.25).fg, {255, 0, 0}, 0));
  EXPECT_TRUE(Near(CellAt(0.75, 0.25).fg, {0, 255, 0}, 0));
  EXPECT_TRUE(Near(CellAt(0.25, 0.75).fg, {0, 0, 255}, 0));
  EXPECT_TRUE(Near(CellAt(0.75, 0.75).bg, {255, 255, 0}, 0));
  EXPECT_EQ(CaptionText(), "64x48,24bit");
  // Only the help row changed on the text screen.
  EXPECT_EQ(console->screen.RowText(1).substr(49, 24), "F9 turns pictures off/on");  // the first free help row
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(console->screen.RowText(row), before.RowText(row)) << row;

  preview.Follow(list, 2, 1);  // the highlight moves: the old picture goes at once
  EXPECT_FALSE(console->overlay);
  ASSERT_TRUE(WaitForOverlay(preview));
  EXPECT_TRUE(Near(CellAt(0.5, 0.5).fg, {255, 0, 255}, 0));
  EXPECT_EQ(CaptionText(), "40x40,8bit");

  int shown = console->overlaysShown;
  preview.Follow(list, 2, 0);  // back: from the cache, no waiting
  ASSERT_TRUE(console->overlay);
  EXPECT_EQ(console->overlaysShown, shown + 1);
  EXPECT_TRUE(Near(CellAt(0.25, 0.25).fg, {255, 0, 0}, 0));

  EXPECT_TRUE(preview.Key(kPreviewKey));  // F9: off for the run
  EXPECT_FALSE(console->overlay);
  preview.Follow(list, 2, 1);
  preview.Idle();
  EXPECT_FALSE(console->overlay);
  EXPECT_TRUE(preview.Key(kPreviewKey));  // and on again
  ASSERT_TRUE(WaitForOverlay(preview));
  EXPECT_FALSE(preview.Key(27));  // ESC: the list closes, the picture goes first
  EXPECT_FALSE(console->overlay);
}

TEST_F(PreviewOnConsole, NothingWithoutRoomOrWhenSwitchedOff) {
  ScratchDir dir;
  ASSERT_EQ(WritePicture("a.bmp", 64, 48, 24, Quadrants(64, 48)), 0);
  FileRecord list[1];
  std::strcpy(list[0].szName, "a.bmp");
  {
    testing::ScopedEnv off("VELK_PREVIEW", "0");
    platform::CellBuffer before = console->screen;
    ListPreview preview(list, 1, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    preview.Idle();
    EXPECT_FALSE(console->overlay);
    EXPECT_EQ(console->screen.cells, before.cells);  // the help row too
  }
  console->terminalRows = 23;
  ListPreview preview(list, 1, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  preview.Idle();
  EXPECT_FALSE(console->overlay);
  // The terminal grows while the list is open: the picture comes, and the help row names F9.
  console->terminalRows = 25;
  ASSERT_TRUE(WaitForOverlay(preview));
  EXPECT_EQ(console->overlay->row, 5);
  EXPECT_TRUE(console->overlay->onScreen);
  EXPECT_EQ(console->screen.RowText(1).substr(49, 24), "F9 turns pictures off/on");
}

// A terminal without colours gets one line that says why there are no pictures, in the same
// place, and nothing is decoded for it.
TEST_F(PreviewOnConsole, NoColoursGiveAHint) {
  ScratchDir dir;
  ASSERT_EQ(WritePicture("a.bmp", 64, 48, 24, Quadrants(64, 48)), 0);
  FileRecord list[1];
  std::strcpy(list[0].szName, "a.bmp");
  console->overlayColours = platform::ColourDepth::kNone;
  platform::CellBuffer before = console->screen;
  ListPreview preview(list, 1, 0);
  ASSERT_TRUE(console->overlay);
  EXPECT_EQ(console->overlay->rows, 1);
  EXPECT_EQ(console->overlay->row, 5);
  EXPECT_EQ(console->overlay->caption, "no colours: no pictures");
  EXPECT_TRUE(console->screen.cells == before.cells);  // no F9 line: it would switch nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  preview.Idle();
  EXPECT_EQ(GetPreviewCache().Bytes(), 0u);
  EXPECT_EQ(console->overlay->caption, "no colours: no pictures");
}

TEST_F(PreviewOnConsole, ArchiveEntryDecodedInMemoryAndDamagedEntriesSaySo) {
  ScratchDir dir;
  std::filesystem::create_directory("tmp");
  testing::ScopedEnv tmp("VELKTMP", dir.path() + "/tmp");
  ASSERT_EQ(WritePicture("q.bmp", 64, 48, 24, Quadrants(64, 48)), 0);
  ASSERT_EQ(WritePicture("q.jpg", 64, 48, 24, Quadrants(64, 48)), 0);
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s/p.vlk", dir.path().c_str());
  Shell(std::string(VELK_BINARY) + " -a p.vlk q.bmp q.jpg >/dev/null 2>&1");
  std::string archive = ReadFile(szChosenArchiveFile);
  int32_t count = 0;
  ASSERT_EQ(ParseDirectory(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), CurrentArchive, &count),
            DirectoryStatus::kValid);
  ASSERT_EQ(count, 2);
  ASSERT_STREQ(CurrentArchive[0].szName, "q.bmp");
  const std::string bmpFile = ReadFile("q.bmp");
  std::filesystem::remove("q.bmp");
  std::filesystem::remove("q.jpg");
  const std::set<std::string> files = Names("."), temporary = Names("tmp");

  // The zero-run form of the BMP undone, in memory: exactly the file that went in.
  ByteBlock bmp;
  ASSERT_EQ(ReadEntryIntoMemory(szChosenArchiveFile, CurrentArchive[0], kBmp, nullptr, &bmp), EntryReadResult::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bmp.data.get()), bmp.size), bmpFile);

  ListPreview preview(CurrentArchive.data(), 2, 30);  // the whole terminal is 80x25: no room
  preview.Idle();
  EXPECT_FALSE(console->overlay);
  console->terminalColumns = 120;
  console->terminalRows = 40;
  for (int i = 0; i < 2; ++i) {
    ListPreview wide(CurrentArchive.data(), 2, 30);
    wide.Follow(CurrentArchive.data(), 2, i);
    ASSERT_TRUE(WaitForOverlay(wide)) << i;
    EXPECT_EQ(console->overlay->column, 82);
    EXPECT_TRUE(Near(CellAt(0.25, 0.25).fg, {255, 0, 0})) << i;
    EXPECT_TRUE(Near(CellAt(0.75, 0.75).bg, {255, 255, 0})) << i;
    EXPECT_NE(CaptionText().find("64x48,24bit,saved"), std::string::npos) << CaptionText();
  }
  EXPECT_EQ(Names("."), files);  // no file written, here or in the kit's directory
  EXPECT_EQ(Names("tmp"), temporary);

  // A damaged chunk: the entry's data changed in the middle.
  {
    size_t at = static_cast<size_t>(CurrentArchive[0].lOffset) + static_cast<size_t>(CurrentArchive[0].lNewSize) / 2;
    for (size_t k = 0; k < 8; ++k) archive[at + k] = static_cast<char>(archive[at + k] ^ 0xA5);
    WriteFile(szChosenArchiveFile, archive);
  }
  GetPreviewCache().Clear();
  ListPreview damaged(CurrentArchive.data(), 2, 30);
  ASSERT_TRUE(WaitForOverlay(damaged));
  EXPECT_EQ(console->overlay->rows, 1);
  EXPECT_EQ(CaptionText(), "damagedentry,notshown");
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(OverlayRendering, EveryRowPlacedAndTheCaptionUnderThePicture) {
  platform::Overlay o;
  o.row = 5, o.column = 58, o.columns = 4, o.rows = 2;
  o.width = 2, o.height = 2;
  o.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  o.caption = "2x2\x1b";  // a control byte never reaches the terminal
  std::string blocks = platform::RenderOverlay(o, 8, 16);
  EXPECT_NE(blocks.find("\033[5;58H"), std::string::npos);
  EXPECT_NE(blocks.find("\033[6;58H"), std::string::npos);
  EXPECT_NE(blocks.find("38;2;255;0;0;48;2;0;0;255m\u2580"), std::string::npos);  // red over blue
  std::string text = std::regex_replace(blocks, std::regex("\033\\[[0-9;]*[mH]"), "");
  EXPECT_NE(text.find("2x2"), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  for (auto protocol : {platform::GraphicsProtocol::kSixel, platform::GraphicsProtocol::kKitty}) {
    o.protocol = protocol;
    std::string pixels = platform::RenderOverlay(o, 8, 16);
    EXPECT_EQ(pixels.rfind("\033[5;59H", 0), 0u);  // the picture's one cell, centred in four
    EXPECT_NE(pixels.find(protocol == platform::GraphicsProtocol::kSixel ? "\033P" : "\033_G"), std::string::npos);
    EXPECT_NE(pixels.find("\033[6;58H"), std::string::npos);  // the caption's row
  }
}

// Without true colour the blocks come from libchafa in the terminal's palette: 256-colour indexes
// or the 16 standard colours, never a true-colour sequence; each row still placed.
TEST(OverlayRendering, BlocksInFewerColours) {
  platform::Overlay o;
  o.row = 5, o.column = 58, o.columns = 8, o.rows = 3;
  o.width = 8, o.height = 4;
  for (int i = 0; i < 8 * 4; ++i) o.rgb.insert(o.rgb.end(), {static_cast<uint8_t>(i * 8), 40, 200});
  o.caption = "8x4";
  o.colours = platform::ColourDepth::k256;
  std::string indexed = platform::RenderOverlay(o, 8, 16);
  EXPECT_NE(indexed.find("\033[5;58H"), std::string::npos);
  EXPECT_NE(indexed.find("\033[6;58H"), std::string::npos);
  EXPECT_NE(indexed.find("\033[7;58H"), std::string::npos);  // the caption
  EXPECT_TRUE(std::regex_search(indexed, std::regex("\033\\[[0-9;]*[34]8;5;[0-9]+")));
  EXPECT_FALSE(std::regex_search(indexed, std::regex("[34]8;2;")));
  o.colours = platform::ColourDepth::k16;
  std::string sixteen = platform::RenderOverlay(o, 8, 16);
  EXPECT_FALSE(std::regex_search(sixteen, std::regex("[34]8;[25];")));
  EXPECT_TRUE(std::regex_search(sixteen, std::regex("\033\\[([0-9]+;)*(3[0-7]|9[0-7]|4[0-7]|10[0-7])(;[0-9]+)*m")));
  EXPECT_NE(std::regex_replace(sixteen, std::regex("\033\\[[0-9;]*[mH]"), "").find("8x4"), std::string::npos);
}

}  // namespace
}  // namespace velk
