// The kit's print operations, decoded back from the bytes a printer would receive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/image.h"
#include "kit/print.h"
#include "kit/print_raster.h"
#include "kit_print_reader.h"
#include "platform/printer.h"

namespace {

using velk::kit::imgdes;
using velk::kit::PrintArea;
using velk::kit::Rgb;
namespace platform = velk::platform;

enum class Printer { kLaser, kDeskJet, kEpson };

const char* Name(Printer p) {
  return p == Printer::kLaser ? "laser" : p == Printer::kDeskJet ? "deskjet" : "epson";
}

// An image that frees itself.
struct Image {
  imgdes d;
  Image(int width, int length, int bpp) { EXPECT_EQ(velk::kit::cmallocimage(&d, width, length, bpp), 0); }
  ~Image() { velk::kit::freeimage(&d); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  imgdes* operator->() { return &d; }
  imgdes* get() { return &d; }
  void Fill8(uint8_t index) {
    for (int y = 0; y < d.length; ++y)
      for (int x = 0; x < d.width; ++x) d.Row(y)[x] = index;
  }
  void Set24(int x, int y, Rgb c) {
    uint8_t* p = d.Row(y) + 3 * x;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
};

// An area of w x h inches whose top-left corner is (left, top) thousandths of an inch.
PrintArea Area(double w, double h, int left = 0, int top = 0) {
  PrintArea a;
  a.left = static_cast<int16_t>(left);
  a.top = static_cast<int16_t>(top);
  a.right = static_cast<int16_t>(left + std::lround(w * 1000) - 1);
  a.bottom = static_cast<int16_t>(top + std::lround(h * 1000) - 1);
  return a;
}

// One file per process: CTest runs the tests of this file side by side, each in its own process.
std::string PortFile(const std::string& name) {
  return testing::TempDir() + "velk_kitprint_" + std::to_string(getpid()) + "_" + name + ".prn";
}

struct Job {
  int rc = 0;
  std::vector<uint8_t> bytes;
  printtest::Page page;
};

std::vector<int>* gProgressSeen = nullptr;
int gStopAt = 0;
int RecordProgress(int value) {
  if (gProgressSeen) gProgressSeen->push_back(value);
  return gStopAt != 0 && value == gStopAt ? 1 : 0;
}

int CallPrinter(Printer p, int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                velk::kit::PrintProgress progress) {
  switch (p) {
    case Printer::kLaser: return velk::kit::printimagelaser(mode, dpi, image, area, frame, progress);
    case Printer::kDeskJet: return velk::kit::printimagedj500c(mode, dpi, image, area, frame, progress);
    default: return velk::kit::printimageepson24(mode, dpi, image, area, frame, progress);
  }
}

// Runs one job with LPT1 leading to a fresh file and decodes what arrived.
Job Print(Printer p, int mode, int dpi, imgdes* image, const PrintArea& area, int frame = 0,
          velk::kit::PrintProgress progress = nullptr) {
  std::string path = PortFile(std::string(Name(p)) + "_" +
                              testing::UnitTest::GetInstance()->current_test_info()->name());
  std::remove(path.c_str());
  setenv("VELK_LPT1", path.c_str(), 1);
  platform::ReopenPrinter("LPT1", "wb");
  Job job;
  job.rc = CallPrinter(p, mode, dpi, image, area, frame, progress);
  platform::EndPrinterJob();
  platform::ClosePrinter();
  job.bytes = printtest::ReadAll(path);
  job.page = p == Printer::kEpson ? printtest::ReadEscP(job.bytes) : printtest::ReadPcl(job.bytes);
  std::remove(path.c_str());
  return job;
}

// Where the page of each printer puts an area, and what it says about itself.
TEST(KitPrint, AreaSizeAndPositionAtEveryResolution) {
  Image black(7, 5, 8);
  black.Fill8(0);
  struct Case {
    Printer printer;
    int dpi;
  } cases[] = {{Printer::kLaser, 75},    {Printer::kLaser, 100},   {Printer::kLaser, 150},
               {Printer::kLaser, 200},   {Printer::kLaser, 300},   {Printer::kLaser, 600},
               {Printer::kLaser, 1200},  {Printer::kDeskJet, 75},  {Printer::kDeskJet, 100},
               {Printer::kDeskJet, 150}, {Printer::kDeskJet, 300}, {Printer::kEpson, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.printer)) + " " + std::to_string(c.dpi));
    // 1 x 0.5 inch, half an inch from the left, a quarter from the top.
    Job job = Print(c.printer, 1, c.dpi, black.get(), Area(1, 0.5, 500, 250));
    ASSERT_EQ(job.rc, 0);
    EXPECT_TRUE(job.page.errors.empty()) << job.page.errors.front();
    EXPECT_EQ(job.page.dpi, c.dpi);
    EXPECT_EQ(job.page.resets, 1);
    EXPECT_EQ(job.page.formFeeds, 0);  // the page is ejected by whoever ends the job
    auto box = job.page.Bounds();
    EXPECT_EQ(box.x0, c.dpi / 2);
    EXPECT_EQ(box.y0, c.dpi / 4);
    EXPECT_EQ(box.x1 - box.x0, c.dpi);
    EXPECT_EQ(box.y1 - box.y0, c.dpi / 2);
    EXPECT_DOUBLE_EQ(job.page.Density(0, box.x0, box.y0, box.x1, box.y1), 1.0);
    if (c.printer != Printer::kEpson) {
      EXPECT_EQ(job.page.rasterStarts, 1);
      EXPECT_EQ(job.page.rasterEnds, 1);
      EXPECT_EQ(job.page.rasterWidth, c.dpi / 2 + c.dpi);
      EXPECT_EQ(job.page.planesPerRow, 1);
    }
  }
}

// A flat grey patch gets about as many dots as it is dark, in every mode of every printer.
TEST(KitPrint, GreyPatchDensityPerMode) {
  struct Case {
    Printer printer;
    int mode, dpi;
  } cases[] = {{Printer::kLaser, 0, 300},   {Printer::kLaser, 1, 300},   {Printer::kDeskJet, 0, 150},
               {Printer::kDeskJet, 1, 150}, {Printer::kDeskJet, 2, 150}, {Printer::kDeskJet, 3, 150},
               {Printer::kEpson, 0, 180},   {Printer::kEpson, 1, 180}};
  for (const Case& c : cases) {
    for (int grey : {191, 128, 64}) {  // a quarter, a half and three quarters dark
      SCOPED_TRACE(std::string(Name(c.printer)) + " mode " + std::to_string(c.mode) + " grey " + std::to_string(grey));
      Image patch(16, 16, 8);
      patch.Fill8(static_cast<uint8_t>(grey));
      Job job = Print(c.printer, c.mode, c.dpi, patch.get(), Area(1, 1));
      ASSERT_EQ(job.rc, 0);
      ASSERT_TRUE(job.page.errors.empty()) << job.page.errors.front();
      double dark = (255 - grey) / 255.0;
      int planes = c.mode >= 2 ? 3 : 1;
      ASSERT_EQ(job.page.planesPerRow, planes);
      for (int p = 0; p < planes; ++p)
        EXPECT_NEAR(job.page.Density(p, 0, 0, c.dpi, c.dpi), dark, 0.01) << "plane " << p;
    }
  }
}

// The two black-and-white methods differ: the ordered dither repeats every 8 dots, the error
// diffusion does not.
TEST(KitPrint, OrderedDitherRepeatsAndDiffusionScatters) {
  Image patch(10, 10, 8);
  patch.Fill8(128);
  auto repeats = [](const printtest::Page& page) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (page.Dot(0, x, y) != page.Dot(0, x + 8, y) || page.Dot(0, x, y) != page.Dot(0, x, y + 8)) return false;
    return true;
  };
  EXPECT_TRUE(repeats(Print(Printer::kLaser, 1, 100, patch.get(), Area(1, 1)).page));
  EXPECT_FALSE(repeats(Print(Printer::kLaser, 0, 100, patch.get(), Area(1, 1)).page));
}

// Colour pictures come out in cyan, magenta and yellow planes: red is magenta and yellow.
TEST(KitPrint, DeskJetColourPlanes) {
  const Rgb stripes[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
  const int expected[][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}, {1, 1, 1}};  // C, M, Y
  Image rgb(5, 2, 24);
  Image pal(5, 2, 8);
  for (int x = 0; x < 5; ++x) {
    pal->palette[10 + x] = stripes[x];
    for (int y = 0; y < 2; ++y) {
      rgb.Set24(x, y, stripes[x]);
      pal->Row(y)[x] = static_cast<uint8_t>(10 + x);
    }
  }
  for (int mode : {2, 3}) {
    for (imgdes* image : {rgb.get(), pal.get()}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " bpp " + std::to_string(image->bpp));
      Job job = Print(Printer::kDeskJet, mode, 100, image, Area(5, 1));  // stripes 100 dots wide
      ASSERT_EQ(job.rc, 0);
      ASSERT_TRUE(job.page.errors.empty()) << job.page.errors.front();
      ASSERT_EQ(job.page.planesPerRow, 3);
      for (int s = 0; s < 5; ++s)
        for (int p = 0; p < 3; ++p)
          EXPECT_DOUBLE_EQ(job.page.Density(p, s * 100, 0, s * 100 + 100, 100), expected[s][p])
              << "stripe " << s << " plane " << p;
    }
  }
}

// The frame is solid, `frame` dots wide, along the edges of the area, in every plane.
TEST(KitPrint, FrameAlongTheEdges) {
  Image white(3, 3, 8);
  white.Fill8(255);
  struct Case {
    Printer printer;
    int mode, dpi;
  } cases[] = {{Printer::kLaser, 0, 100}, {Printer::kDeskJet, 3, 100}, {Printer::kEpson, 1, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.printer));
    Job job = Print(c.printer, c.mode, c.dpi, white.get(), Area(1, 0.5, 100, 0), 3);
    ASSERT_EQ(job.rc, 0);
    int left = c.dpi / 10, w = c.dpi, h = c.dpi / 2;
    int planes = c.mode >= 2 ? 3 : 1;
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < left + w + 2; ++x) {
          bool inside = x >= left && x < left + w && y < h;
          bool edge = inside && (x < left + 3 || x >= left + w - 3 || y < 3 || y >= h - 3);
          ASSERT_EQ(job.page.Dot(p, x, y), edge ? 1 : 0) << "plane " << p << " at " << x << "," << y;
        }
  }
}

// The picture is stretched over the whole area; shrinking averages, so fine detail turns grey
// instead of aliasing into black or white.
TEST(KitPrint, PictureScaledIntoTheArea) {
  Image corner(4, 2, 8);
  corner.Fill8(255);
  corner->Row(0)[0] = 0;
  Job job = Print(Printer::kLaser, 1, 100, corner.get(), Area(2, 1));
  ASSERT_EQ(job.rc, 0);
  auto box = job.page.Bounds();
  EXPECT_EQ(box.x0, 0);
  EXPECT_EQ(box.y0, 0);
  EXPECT_EQ(box.x1, 50);
  EXPECT_EQ(box.y1, 50);
  EXPECT_DOUBLE_EQ(job.page.Density(0, 0, 0, 50, 50), 1.0);

  Image checker(400, 200, 8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) checker->Row(y)[x] = ((x + y) & 1) ? 255 : 0;
  Job shrunk = Print(Printer::kLaser, 0, 75, checker.get(), Area(1, 0.5));
  ASSERT_EQ(shrunk.rc, 0);
  EXPECT_NEAR(shrunk.page.Density(0, 0, 0, 75, 37), 0.5, 0.02);
}

// A 1-bit picture prints with the ordered dither whatever mode is asked, in black only.
TEST(KitPrint, OneBitPicturesAlwaysUseModeOne) {
  Image bits(16, 8, 1);
  for (int y = 0; y < 8; ++y) bits->Row(y)[0] = bits->Row(y)[1] = static_cast<uint8_t>(y & 1 ? 0x0F : 0xF0);
  bits->palette[1] = {128, 128, 128};  // a grey "white": the dither shows it as half dots
  Job one = Print(Printer::kLaser, 1, 100, bits.get(), Area(1, 1));
  ASSERT_EQ(one.rc, 0);
  for (int mode : {0, 2, 3, 9}) {
    EXPECT_EQ(Print(Printer::kLaser, mode, 100, bits.get(), Area(1, 1)).bytes, one.bytes) << "mode " << mode;
  }
  Job deskjet = Print(Printer::kDeskJet, 3, 100, bits.get(), Area(1, 1));
  ASSERT_EQ(deskjet.rc, 0);
  EXPECT_EQ(deskjet.page.planesPerRow, 1);
  EXPECT_EQ(deskjet.page.planes[0], one.page.planes[0]);
}

// Every refusal of the kit, with its code, and nothing sent to the printer.
TEST(KitPrint, RefusalsAndTheirCodes) {
  struct Case {
    const char* what;
    Printer printer;
    int mode, dpi, bpp;
    PrintArea area;
    int frame, expected;
  } cases[] = {
      {"laser at 250 dpi", Printer::kLaser, 0, 250, 8, Area(1, 1), 0, -5},
      {"laser in colour", Printer::kLaser, 2, 300, 8, Area(1, 1), 0, -5},
      {"laser mode -1", Printer::kLaser, -1, 300, 8, Area(1, 1), 0, -5},
      {"deskjet at 200 dpi", Printer::kDeskJet, 0, 200, 8, Area(1, 1), 0, -5},
      {"deskjet at 600 dpi", Printer::kDeskJet, 2, 600, 24, Area(1, 1), 0, -5},
      {"deskjet mode 4", Printer::kDeskJet, 4, 300, 8, Area(1, 1), 0, -5},
      {"epson at 360 dpi", Printer::kEpson, 0, 360, 8, Area(1, 1), 0, -5},
      {"epson in colour", Printer::kEpson, 3, 180, 8, Area(1, 1), 0, -5},
      {"24-bit on the laser", Printer::kLaser, 0, 300, 24, Area(1, 1), 0, -26},
      {"24-bit on the epson", Printer::kEpson, 1, 180, 24, Area(1, 1), 0, -26},
      {"24-bit on the deskjet in black (0)", Printer::kDeskJet, 0, 300, 24, Area(1, 1), 0, -26},
      {"24-bit on the deskjet in black (1)", Printer::kDeskJet, 1, 300, 24, Area(1, 1), 0, -26},
      {"24-bit on the deskjet in colour (2)", Printer::kDeskJet, 2, 75, 24, Area(1, 1), 0, 0},
      {"24-bit on the deskjet in colour (3)", Printer::kDeskJet, 3, 75, 24, Area(1, 1), 0, 0},
      {"8.5 inches wide", Printer::kLaser, 0, 75, 8, Area(8.5, 1), 0, -1},
      {"11.5 inches long", Printer::kDeskJet, 0, 75, 8, Area(1, 11.5), 0, -1},
      {"a whole 8 x 11 page", Printer::kLaser, 0, 75, 8, Area(8, 11), 0, 0},
      {"right left of left", Printer::kLaser, 0, 300, 8, PrintArea{100, 0, 50, 999}, 0, -1},
      {"bottom above top", Printer::kEpson, 0, 180, 8, PrintArea{0, 500, 999, 400}, 0, -1},
      {"narrower than a dot", Printer::kLaser, 0, 75, 8, PrintArea{0, 0, 9, 999}, 0, -1},
      {"narrower than the frame", Printer::kLaser, 0, 100, 8, Area(0.5, 1), 51, -1},
      {"shorter than the frame", Printer::kEpson, 0, 180, 8, Area(1, 0.1), 19, -1},
      {"as wide as the frame", Printer::kLaser, 0, 100, 8, Area(0.5, 1), 50, 0},
      {"a negative left edge", Printer::kLaser, 0, 100, 8, PrintArea{-10, 0, 999, 999}, 0, -1},
      {"a negative frame", Printer::kLaser, 0, 100, 8, Area(1, 1), -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(6, 4, c.bpp);
    Job job = Print(c.printer, c.mode, c.dpi, image.get(), c.area, c.frame);
    EXPECT_EQ(job.rc, c.expected);
    if (c.expected != 0) {
      EXPECT_TRUE(job.bytes.empty());
    }
  }
}

// A stream that refuses bytes gives -18: a port that leads nowhere, a full device.
TEST(KitPrint, RefusedStreamGives18) {
  Image image(6, 4, 8);
  platform::ClosePrinter();
  unsetenv("VELK_LPT1");
  platform::ReopenPrinter("LPT1", "wb");
  EXPECT_EQ(velk::kit::printimagelaser(0, 300, image.get(), Area(1, 1), 0, nullptr), -18);
  platform::EndPrinterJob();
  setenv("VELK_LPT1", "/dev/full", 1);
  platform::ReopenPrinter("LPT1", "wb");
  EXPECT_EQ(velk::kit::printimageepson24(0, 180, image.get(), Area(1, 1), 0, nullptr), -18);
  platform::EndPrinterJob();
  platform::ClosePrinter();
}

// Progress comes every tenth of the rows, 10 before the first and 110 after the last, however few
// rows there are and however they are grouped into bands.
TEST(KitPrint, ProgressEveryTenthOfTheRows) {
  std::vector<int> all;
  for (int v = 10; v <= 110; v += 10) all.push_back(v);
  Image image(6, 4, 8);
  struct Case {
    Printer printer;
    int dpi;
    double height;
  } cases[] = {{Printer::kLaser, 300, 1},     {Printer::kLaser, 75, 0.04}, {Printer::kDeskJet, 100, 0.37},
               {Printer::kEpson, 180, 2},     {Printer::kEpson, 180, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.printer)) + " " + std::to_string(c.height));
    std::vector<int> seen;
    gProgressSeen = &seen;
    Job job = Print(c.printer, 0, c.dpi, image.get(), Area(1, c.height), 0, RecordProgress);
    gProgressSeen = nullptr;
    EXPECT_EQ(job.rc, 0);
    EXPECT_EQ(seen, all);
  }
}

// The callback can stop the job: it ends cleanly, reports success and nothing more is asked.
TEST(KitPrint, StopEndsTheJobEarlyAndSucceeds) {
  Image image(6, 4, 8);
  image.Fill8(0);
  for (Printer p : {Printer::kLaser, Printer::kDeskJet, Printer::kEpson}) {
    SCOPED_TRACE(Name(p));
    std::vector<int> seen;
    gProgressSeen = &seen;
    gStopAt = 40;
    int dpi = p == Printer::kEpson ? 180 : 300;
    Job job = Print(p, 1, dpi, image.get(), Area(1, 2), 0, RecordProgress);
    gProgressSeen = nullptr;
    gStopAt = 0;
    EXPECT_EQ(job.rc, 0);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40}));
    EXPECT_TRUE(job.page.errors.empty());
    // Three tenths of the rows were sent (Epson: up to the band that crossed the tenth).
    int height = job.page.Bounds().y1;
    EXPECT_GE(height, 2 * dpi * 3 / 10);
    EXPECT_LT(height, 2 * dpi * 3 / 10 + 24);
    if (p != Printer::kEpson) {
      EXPECT_EQ(job.page.rasterEnds, 1);
    }
  }
}

TEST(KitPrint, PackBitsRoundTrip) {
  std::vector<std::vector<uint8_t>> rows = {{}, {7}, {1, 1}, {1, 2}, std::vector<uint8_t>(300, 0xAA), {1, 2, 2, 3, 3, 3, 4}};
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 1000; ++i) mixed.push_back(static_cast<uint8_t>((i * 7919) % 5 == 0 ? 0 : i % 3));
  rows.push_back(mixed);
  for (auto& row : rows) {
    std::vector<uint8_t> packed, unpacked;
    velk::kit::printing::PackBits(row.data(), row.size(), &packed);
    ASSERT_TRUE(printtest::UnpackBits(packed.data(), packed.size(), &unpacked));
    EXPECT_EQ(unpacked, row);
    EXPECT_LE(packed.size(), row.size() + row.size() / 128 + 1);
  }
}

}  // namespace

namespace {

std::string ReadText(const std::string& path) {
  auto bytes = printtest::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// The ports: what the status service reports for each kind of target, and where bytes go.
TEST(PrinterPorts, StatusOfEachKindOfTarget) {
  platform::ClosePrinter();
  std::string dir = testing::TempDir();
  struct Case {
    const char* what;
    const char* value;  // nullptr: unset
    uint8_t status;
  } cases[] = {
      {"unset", nullptr, platform::kPrinterTimeOut},
      {"empty", "", platform::kPrinterTimeOut},
      {"a new file in a writable directory", "velk_port_new.prn", platform::kPrinterReady},
      {"a file in a missing directory", "/nonexistent-velk/x.prn", platform::kPrinterTimeOut},
      {"a directory", "/", platform::kPrinterTimeOut},
      {"a writable device", "/dev/null", platform::kPrinterReady},
      {"a command", "|cat >/dev/null", platform::kPrinterReady},
      {"a bare bar", "|", platform::kPrinterTimeOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.value)
      setenv("VELK_LPT2", c.value, 1);
    else
      unsetenv("VELK_LPT2");
    EXPECT_EQ(platform::PrinterStatus(1), c.status);
  }
  unsetenv("VELK_LPT2");
  EXPECT_STREQ(platform::PrinterDeviceName(0), "LPT1");
  EXPECT_STREQ(platform::PrinterDeviceName(1), "LPT2");
  EXPECT_STREQ(platform::PrinterDeviceName(7), "LPT3");
  EXPECT_STREQ(platform::PrinterDeviceName(-1), "LPT3");
}

// The stream opens at its first byte: reopening never empties a file nothing is sent to. In one
// run a port's file is emptied at its first opening and added to afterwards.
TEST(PrinterPorts, StreamOpensLazilyAndKeepsOneRunsJobs) {
  platform::ClosePrinter();
  std::string one = PortFile("lpt1"), two = PortFile("lpt2");
  for (auto& p : {one, two}) {
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  setenv("VELK_LPT1", one.c_str(), 1);
  setenv("VELK_LPT2", two.c_str(), 1);
  ASSERT_TRUE(platform::ReopenPrinter("LPT2", "wb"));
  EXPECT_EQ(platform::PrinterDevice(), "LPT2");
  EXPECT_TRUE(platform::PrinterWrite("job1", 4));
  EXPECT_TRUE(platform::EndPrinterJob());
  EXPECT_EQ(ReadText(two), "job1");
  ASSERT_TRUE(platform::ReopenPrinter("LPT1", "wb"));
  ASSERT_TRUE(platform::ReopenPrinter("LPT2", "wb"));
  EXPECT_TRUE(platform::PrinterWrite("job2", 4));
  EXPECT_TRUE(platform::EndPrinterJob());
  EXPECT_EQ(ReadText(two), "job1job2");
  EXPECT_EQ(ReadText(one), "old");  // LPT1 was reopened but never written
  EXPECT_FALSE(platform::ReopenPrinter("LPT4", "wb"));
  EXPECT_FALSE(platform::ReopenPrinter("COM1", "wb"));
  EXPECT_EQ(platform::PrinterDevice(), "LPT2");
  platform::ReopenPrinter("lpt1", "wb");
  EXPECT_EQ(platform::PrinterDevice(), "LPT1");
  platform::ClosePrinter();
  std::remove(one.c_str());
  std::remove(two.c_str());
}

// A command port: each job runs the command once with the job on its input; a command that
// fails or ends early makes the stream refuse, and never ends this program.
TEST(PrinterPorts, CommandPorts) {
  platform::ClosePrinter();
  std::string out = PortFile("piped");
  std::remove(out.c_str());
  setenv("VELK_LPT3", ("|cat >>" + out).c_str(), 1);
  platform::ReopenPrinter("LPT3", "wb");
  EXPECT_TRUE(platform::PrinterWrite("first ", 6));
  EXPECT_TRUE(platform::EndPrinterJob());
  EXPECT_EQ(ReadText(out), "first ");
  EXPECT_TRUE(platform::PrinterWrite("second", 6));
  EXPECT_TRUE(platform::EndPrinterJob());
  EXPECT_EQ(ReadText(out), "first second");

  setenv("VELK_LPT3", "|exit 3", 1);
  platform::ReopenPrinter("LPT3", "wb");
  std::vector<uint8_t> lots(1 << 20, 0x55);
  bool written = platform::PrinterWrite(lots.data(), lots.size());
  bool ended = platform::EndPrinterJob();
  EXPECT_FALSE(written && ended);
  // The next job starts the command afresh.
  setenv("VELK_LPT3", ("|cat >>" + out).c_str(), 1);
  EXPECT_TRUE(platform::PrinterWrite("!", 1));
  EXPECT_TRUE(platform::EndPrinterJob());
  EXPECT_EQ(ReadText(out), "first second!");
  platform::ReopenPrinter("LPT1", "wb");
  unsetenv("VELK_LPT3");
  std::remove(out.c_str());
}

}  // namespace

namespace {

// The printer table says what each printer's operation takes: every resolution and mode it lists
// prints, the next mode and a resolution it does not list are refused (-5). Kinds and words find
// their rows; a kind no row has is the Epson's.
TEST(KitPrint, PrinterTableAgreesWithTheOperations) {
  Image grey(4, 4, 8);
  grey.Fill8(128);
  std::string path = PortFile("table");
  setenv("VELK_LPT1", path.c_str(), 1);
  for (const velk::kit::PrinterModel& p : velk::kit::Printers()) {
    SCOPED_TRACE(p.word);
    auto print = [&](int mode, int dpi) {
      platform::ReopenPrinter("LPT1", "wb");
      int rc = p.print(mode, dpi, grey.get(), Area(0.1, 0.1), 0, nullptr);
      platform::EndPrinterJob();
      platform::ClosePrinter();
      return rc;
    };
    for (int dpi : p.resolutions) EXPECT_EQ(print(0, dpi), 0) << dpi;
    EXPECT_EQ(print(p.halftoneModes - 1, p.defaultDpi), 0);
    EXPECT_EQ(print(p.halftoneModes, p.defaultDpi), velk::kit::kBadResolution);
    EXPECT_EQ(print(0, 250), velk::kit::kBadResolution);
    EXPECT_TRUE(velk::kit::TakesResolution(p, p.defaultDpi));
    EXPECT_EQ(&velk::kit::PrinterOfKind(p.kind), &p);
    EXPECT_EQ(velk::kit::PrinterNamed(p.word), &p);
  }
  std::remove(path.c_str());
  EXPECT_EQ(velk::kit::PrinterOfKind(7).kind, velk::kit::kPrinterEpson);
  EXPECT_EQ(velk::kit::PrinterNamed("deskjet")->kind, velk::kit::kPrinterDeskJet);
  EXPECT_EQ(velk::kit::PrinterNamed("Laser"), nullptr);
}

}  // namespace
