// PrintImage, its progress callback, the ALT-P dialog and "velk -p": pictures from files through
// the printer ports, decoded back from what the printer would receive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/reporter.h"
#include "commands/picture_commands.h"
#include "graphics/show.h"
#include "graphics/print.h"
#include "kit/image.h"
#include "kit_print_reader.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "state/globals.h"
#include "ui/screen.h"

namespace {

using namespace velk;

// ---- pictures and places ----

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bottom-up BMP with a 40-byte header: 8 bits with a palette, or 24 bits. `pixel(x, y)` gives
// the palette index (8 bits) or 0xRRGGBB (24 bits) of the top-down pixel.
template <typename Pixel>
void WriteBmp(const std::string& path, int w, int h, int bpp, const std::vector<uint32_t>& palette, Pixel pixel) {
  int rowBytes = ((w * bpp / 8) + 3) & ~3;
  uint32_t paletteBytes = bpp == 8 ? 1024 : 0;
  uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, offset + static_cast<uint32_t>(rowBytes * h));  // file size
  Put32(b, 0);                                             // reserved
  Put32(b, offset);                                        // pixel data offset
  Put32(b, 40);                                            // header size
  Put32(b, static_cast<uint32_t>(w));                      // width
  Put32(b, static_cast<uint32_t>(h));                      // height: bottom-up
  Put16(b, 1);                                             // planes
  Put16(b, static_cast<uint32_t>(bpp));                    // bits per pixel
  Put32(b, 0);                                             // no compression
  Put32(b, static_cast<uint32_t>(rowBytes * h));           // image size
  Put32(b, 2835);                                          // pixels per metre, x
  Put32(b, 2835);                                          // and y
  Put32(b, bpp == 8 ? 256 : 0);                            // colours used
  Put32(b, 0);                                             // important colours
  for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
    uint32_t c = i < palette.size() ? palette[i] : (i << 16 | i << 8 | i);
    b.push_back(static_cast<uint8_t>(c));        // blue
    b.push_back(static_cast<uint8_t>(c >> 8));   // green
    b.push_back(static_cast<uint8_t>(c >> 16));  // red
    b.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < w; ++x) {
      uint32_t v = pixel(x, y);
      if (bpp == 8) {
        b.push_back(static_cast<uint8_t>(v));
      } else {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v >> 16));
      }
    }
    b.resize(start + static_cast<size_t>(rowBytes), 0);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A fresh directory that is current while the test runs.
class WorkDir {
 public:
  WorkDir() {
    char pattern[] = "/tmp/velk_printXXXXXX";
    path_ = mkdtemp(pattern);
    char cwd[4096];
    old_ = getcwd(cwd, sizeof cwd);
    EXPECT_EQ(chdir(path_.c_str()), 0);
  }
  ~WorkDir() {
    EXPECT_EQ(chdir(old_.c_str()), 0);
    std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_, old_;
};

std::string ReadText(const std::string& path) {
  auto bytes = printtest::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The pictures of these tests: a flat 50% grey (8 bits), and colour bars (24 bits).
void MakePictures() {
  WriteBmp("grey.bmp", 8, 6, 8, {}, [](int, int) { return 128u; });
  WriteBmp("bars.bmp", 4, 2, 24, {}, [](int x, int) {
    const uint32_t bars[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return bars[x];
  });
}

// A headless screen that keeps row 8 (the message boxes' text row) each time it is shown, and
// answers each error box with a key as soon as the box is up.
class RecordingConsole : public platform::HeadlessConsole {
 public:
  std::vector<std::string> row8;
  std::vector<platform::CellBuffer> shots;  // every screen shown, when `keepShots` is set
  bool keepShots = false;
  int errorBoxes = 0;
  void Present() override {
    ++presents;
    row8.push_back(screen.RowText(8));
    if (keepShots) shots.push_back(screen);
    if (screen.RowText(7).find("ERROR!") != std::string::npos && screen.RowText(11).find("Hit any key") != std::string::npos &&
        !answered_) {
      ++errorBoxes;
      keys.push_front('x');
      answered_ = true;
    }
    if (screen.RowText(7).find("ERROR!") == std::string::npos) answered_ = false;
  }
  bool Showed(const std::string& text) const {
    for (auto& r : row8)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  bool answered_ = false;
};

RecordingConsole& Install() {
  auto console = std::make_unique<RecordingConsole>();
  RecordingConsole& ref = *console;
  platform::InstallConsole(std::move(console));
  return ref;
}

void ResetPorts() {
  platform::ClosePrinter();
  platform::ReopenPrinter("LPT1", "wb");
  unsetenv("VELK_LPT1");
  unsetenv("VELK_LPT2");
  unsetenv("VELK_LPT3");
}

printtest::Page Decode(int16_t kind, const std::vector<uint8_t>& bytes) {
  return kind == kPrinterLaser || kind == kPrinterDeskJet ? printtest::ReadPcl(bytes) : printtest::ReadEscP(bytes);
}

// ---- PrintImage ----

// Each printer gets its page and the form feed after it; the picture fills the area.
TEST(PrintImage, EachPrinterGetsThePageAndTheFormFeed) {
  WorkDir dir;
  MakePictures();
  RecordingConsole& console = Install();
  SetRunMode(0);
  iMouse = 0;
  ResetPorts();
  struct Case {
    int16_t kind, mode, dpi;
    const char* file;
  } cases[] = {{kPrinterLaser, 0, 150, "grey.bmp"}, {kPrinterDeskJet, 1, 100, "grey.bmp"},
               {kPrinterDeskJet, 3, 100, "bars.bmp"}, {kPrinterEpson, 0, 180, "grey.bmp"},
               {7, 1, 180, "grey.bmp"}};  // any other kind is the Epson
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.file);
    std::string out = dir.File("lpt1.prn");
    std::remove(out.c_str());
    setenv("VELK_LPT1", out.c_str(), 1);
    platform::ReopenPrinter("LPT1", "wb");
    EXPECT_EQ(PrintImageJob(c.file, c.kind, c.mode, c.dpi, 1999, 999, 2, 0), 0);  // 2 x 1 inches
    printtest::Page page = Decode(c.kind, printtest::ReadAll(out));
    EXPECT_TRUE(page.errors.empty()) << page.errors.front();
    EXPECT_EQ(page.formFeeds, 1);
    EXPECT_TRUE(page.formFeedLast);
    EXPECT_EQ(page.Width(), 2 * c.dpi);
    EXPECT_EQ(page.Height(), c.dpi);
    EXPECT_EQ(page.Dot(0, 0, 0), 1);  // the frame's corner
    if (std::string(c.file) == "grey.bmp") {
      EXPECT_NEAR(page.Density(0, 2, 2, 2 * c.dpi - 2, c.dpi - 2), 127.0 / 255, 0.02);
    } else {
      // Red, green, blue, white bars: cyan is under green and blue, magenta under red and blue,
      // yellow under red and green.
      const int inks[4][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
      for (int bar = 0; bar < 4; ++bar)
        for (int p = 0; p < 3; ++p)
          EXPECT_NEAR(page.Density(p, bar * 50 + 4, 4, bar * 50 + 46, 96), inks[bar][p], 0.001) << bar << " " << p;
    }
  }
  EXPECT_FALSE(console.Showed("Error"));
  EXPECT_EQ(platform::PrinterDevice(), "LPT1");
  ResetPorts();
}

// The failures of printing, each with what the user sees, what reaches the printer, and the stream
// on LPT1 afterwards.
TEST(PrintImage, FailureTable) {
  WorkDir dir;
  MakePictures();
  struct Case {
    const char* what;
    const char* file;
    int16_t kind, mode, dpi, right, bottom, port;
    bool lpt1Set, lpt2Set;   // VELK_LPT1 / VELK_LPT2 lead to files of this directory
    const char* message;     // shown in the error box, or nullptr for none
    const char* printedOn;   // the port file that must hold a page with its form feed, or nullptr
    const char* keysDuringJob;  // a key, then the answer to "Stop printing? Y/N"
  } cases[] = {
      {"laser at 250 dpi", "grey.bmp", kPrinterLaser, 0, 250, 7999, 9999, 0, true, false, "Error in printing(-5)", nullptr, ""},
      {"24-bit on the laser", "bars.bmp", kPrinterLaser, 0, 300, 7999, 9999, 0, true, false, "Error in printing(-26)", nullptr, ""},
      {"24-bit on the epson", "bars.bmp", kPrinterEpson, 1, 180, 7999, 9999, 0, true, false, "Error in printing(-26)", nullptr, ""},
      {"24-bit on the deskjet in black", "bars.bmp", kPrinterDeskJet, 0, 75, 999, 999, 0, true, false, "Error in printing(-26)", nullptr, ""},
      {"24-bit on the deskjet in colour", "bars.bmp", kPrinterDeskJet, 2, 75, 999, 999, 0, true, false, nullptr, "lpt1.prn", ""},
      {"8.5 inches wide", "grey.bmp", kPrinterLaser, 0, 300, 8499, 9999, 0, true, false, "Error in printing(-1)", nullptr, ""},
      {"12 inches long", "grey.bmp", kPrinterEpson, 0, 180, 7999, 11999, 0, true, false, "Error in printing(-1)", nullptr, ""},
      {"no printer on LPT1", "grey.bmp", kPrinterLaser, 0, 300, 999, 999, 0, false, false, "Printer Error(1)", nullptr, ""},
      {"no printer on LPT2", "grey.bmp", kPrinterLaser, 0, 300, 999, 999, 1, true, false, "Printer Error(1)", nullptr, ""},
      {"a file that is not there", "gone.bmp", kPrinterLaser, 0, 300, 999, 999, 0, true, false, "Can't open gone.bmp.", nullptr, ""},
      {"a key during the job", "grey.bmp", kPrinterLaser, 0, 300, 999, 999, 0, true, false, nullptr, "lpt1.prn", "xy"},
      {"a key answered N", "grey.bmp", kPrinterLaser, 0, 300, 999, 999, 0, true, false, nullptr, "lpt1.prn", "xn"},
      {"a job on LPT2", "grey.bmp", kPrinterDeskJet, 1, 100, 999, 999, 1, true, true, nullptr, "lpt2.prn", ""},
      {"a failing job on LPT2", "grey.bmp", kPrinterLaser, 0, 250, 999, 999, 1, true, true, "Error in printing(-5)", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPorts();
    std::string lpt1 = dir.File("lpt1.prn"), lpt2 = dir.File("lpt2.prn");
    std::remove(lpt1.c_str());
    std::remove(lpt2.c_str());
    if (c.lpt1Set) setenv("VELK_LPT1", lpt1.c_str(), 1);
    if (c.lpt2Set) setenv("VELK_LPT2", lpt2.c_str(), 1);
    if (c.port == 1 && !c.lpt2Set) setenv("VELK_LPT2", "/nonexistent-velk-dir/lpt2.prn", 1);
    RecordingConsole& console = Install();
    SetRunMode(0);
    iMouse = 0;
    for (const char* k = c.keysDuringJob; *k; ++k) console.keys.push_back(*k);
    const bool stopped = std::string(c.keysDuringJob) == "xy";
    int live = kit::LiveImages();
    int result = PrintImageJob(c.file, c.kind, c.mode, c.dpi, c.right, c.bottom, 0, c.port);
    EXPECT_EQ(result, c.message ? -1 : stopped ? 1 : 0);
    EXPECT_EQ(kit::LiveImages(), live) << "the image was not released";
    EXPECT_TRUE(console.keys.empty()) << "the key was not taken";
    EXPECT_EQ(console.errorBoxes, c.message ? 1 : 0);
    if (c.message) {
      EXPECT_TRUE(console.Showed(c.message));
    }
    EXPECT_EQ(platform::PrinterDevice(), "LPT1");
    for (const std::string& port : {lpt1, lpt2}) {
      bool expected = c.printedOn && port == dir.File(c.printedOn);
      auto bytes = printtest::ReadAll(port);
      if (!expected) {
        EXPECT_TRUE(bytes.empty()) << port << " got " << bytes.size() << " bytes";
        continue;
      }
      printtest::Page page = Decode(c.kind, bytes);
      EXPECT_TRUE(page.errors.empty());
      EXPECT_TRUE(page.formFeedLast);
      EXPECT_EQ(page.rasterEnds, 1);
      int rows = c.dpi * (c.bottom + 1) / 1000;
      if (stopped) {
        EXPECT_EQ(page.rowsSent, 0);  // the key was waiting at the first call, before any row
      } else {
        EXPECT_EQ(page.rowsSent, rows);
      }
    }
  }
  ResetPorts();
}

// A stream that refuses the job's bytes or its form feed: the user is told the page did not come
// out.
TEST(PrintImage, RefusedStreamIsReported) {
  WorkDir dir;
  MakePictures();
  ResetPorts();
  RecordingConsole& console = Install();
  SetRunMode(0);
  iMouse = 0;
  setenv("VELK_LPT1", "/dev/full", 1);
  EXPECT_EQ(PrintImageJob("grey.bmp", kPrinterLaser, 0, 75, 999, 999, 0, 0), -1);
  EXPECT_TRUE(console.Showed("Error in printing(-18)"));
  EXPECT_EQ(console.errorBoxes, 1);
  // A print command that fails after taking the whole job.
  console.row8.clear();
  setenv("VELK_LPT1", "|cat >/dev/null; exit 1", 1);
  EXPECT_EQ(PrintImageJob("grey.bmp", kPrinterLaser, 0, 75, 999, 999, 0, 0), -1);
  EXPECT_TRUE(console.Showed("Error in printing(-18)"));
  EXPECT_EQ(console.errorBoxes, 2);
  ResetPorts();
}

// In the interactive run the progress stands in one place, the PROGRESS box in the work area:
// the percentage written over and a bar that grows; nothing below the box is touched.
TEST(PrintImage, ProgressOnTheTextScreen) {
  WorkDir dir;
  MakePictures();
  ResetPorts();
  RecordingConsole& console = Install();
  SetRunMode(0);
  setenv("VELK_LPT1", dir.File("out.prn").c_str(), 1);
  ClearScreen();
  DrawPrintProgressBox();
  console.keepShots = true;
  EXPECT_EQ(PrintImageJob("grey.bmp", kPrinterEpson, 1, 180, 999, 499, 0, 0), 0);
  const platform::CellBuffer& last = console.screen;
  EXPECT_NE(last.RowText(10).find("PROGRESS"), std::string::npos);
  EXPECT_EQ(last.RowText(11).substr(24, 31), "       Percent done: 100       ");
  EXPECT_EQ(last.RowText(12).substr(24, 31), std::string(31, '\xDB'));  // the whole bar
  for (int row = 14; row <= 25; ++row) EXPECT_EQ(last.RowText(row), std::string(80, ' ')) << row;
  ResetPorts();
}

// In the command-line modes the progress goes to standard output; a waiting key stops the job.
TEST(ShowPrintProgress, ValuesAndTheStopKey) {
  platform::HeadlessConsole& console = platform::InstallHeadless();
  SetRunMode(1);
  testing::internal::CaptureStdout();
  for (int v = 10; v <= 110; v += 10) EXPECT_EQ(ShowPrintProgress(v), 0);
  std::string out = testing::internal::GetCapturedStdout();
  std::string expected;
  for (int v : {5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100}) expected += "Percent done: " + std::to_string(v) + "\n";
  EXPECT_EQ(out, expected);
  console.keys = {'q', 'r'};
  testing::internal::CaptureStdout();
  EXPECT_EQ(ShowPrintProgress(30), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(console.keys.size(), 1u);  // exactly the one key was taken
  SetRunMode(0);
}

// One page of each printer, from conformance pictures, decoded and written back as a picture
// that ImageMagick reads and turns into PNG (in TempDir()/velk_print_pages, to be looked at).
TEST(PrintImage, PagesRenderBackToPictures) {
  ResetPorts();
  Install();
  SetRunMode(0);
  std::string pages = testing::TempDir() + "velk_print_pages";
  std::system(("mkdir -p '" + pages + "'").c_str());
  struct Case {
    const char* name;
    const char* picture;
    int16_t kind, mode, dpi;
    const char* extension;
  } cases[] = {{"laser", "bmpsuite/g/pal8.bmp", kPrinterLaser, 0, 150, ".pbm"},
               {"dj500c", "bmpsuite/g/rgb24.bmp", kPrinterDeskJet, 3, 150, ".ppm"},
               {"epson", "bmpsuite/g/pal8.bmp", kPrinterEpson, 1, 180, ".pbm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = pages + "/" + c.name + ".prn";
    std::remove(out.c_str());
    setenv("VELK_LPT1", out.c_str(), 1);
    platform::ClosePrinter();  // the stream reads where the port leads when it opens
    std::string picture = std::string(VELK_TESTDATA) + "/" + c.picture;
    ASSERT_EQ(PrintImageJob(picture.c_str(), c.kind, c.mode, c.dpi, 3999, 1999, 3, 0), 0);  // 4 x 2 inches
    printtest::Page page = Decode(c.kind, printtest::ReadAll(out));
    ASSERT_TRUE(page.errors.empty()) << page.errors.front();
    ASSERT_EQ(page.Width(), 4 * c.dpi);
    ASSERT_EQ(page.Height(), 2 * c.dpi);
    std::string image = pages + "/" + c.name + c.extension, png = pages + "/" + c.name + ".png";
    ASSERT_TRUE(printtest::WritePicture(page, image));
    std::remove(png.c_str());
    ASSERT_EQ(std::system(("convert '" + image + "' '" + png + "' && identify -format '%w %h' '" + png + "' >'" +
                           png + ".size'").c_str()),
              0);
    EXPECT_EQ(ReadText(png + ".size"), std::to_string(4 * c.dpi) + " " + std::to_string(2 * c.dpi));
  }
  ResetPorts();
}

// ---- the ALT-P dialog ----

void Type(platform::HeadlessConsole& console, const std::string& keys) {
  for (unsigned char c : keys) console.keys.push_back(c == '\n' ? 13 : c);
}

// The screen as the main screen would leave it: something in every row, to see it come back.
void FillScreen() {
  SetForeground(7);
  SetBackground(0);
  ClearScreen();
  for (int r = 1; r <= 25; ++r) Display(r, 1, "row " + std::to_string(r) + " of the main screen", 3, 0);
}

// The print dialog's tests: the pictures made, the interactive screen without a mouse, grey.bmp
// chosen, and LPT1 going to the file `lpt1` of `dir`.
RecordingConsole& StartDialog(WorkDir& dir, std::string* lpt1) {
  MakePictures();
  ResetPorts();
  RecordingConsole& console = Install();
  SetRunMode(0);
  iMouse = 0;
  std::snprintf(szChosenGraphicFile, sizeof szChosenGraphicFile, "grey.bmp");
  *lpt1 = dir.File("lpt1.prn");
  setenv("VELK_LPT1", lpt1->c_str(), 1);
  return console;
}

bool SameExceptRow4(const platform::CellBuffer& a, const platform::CellBuffer& b) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (r != 4 && !(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

// The dialog's defaults, a second job with every choice made, and the choices kept for the next.
TEST(PrintCommand, DefaultsChoicesAndRememberedSettings) {
  PrintSettings settings;  // the main screen's, as a run starts
  WorkDir dir;
  std::string lpt1;
  RecordingConsole& console = StartDialog(dir, &lpt1);
  std::string lpt2 = dir.File("lpt2.prn");
  setenv("VELK_LPT2", lpt2.c_str(), 1);
  FillScreen();
  platform::CellBuffer before = console.screen;

  // RETURN everywhere: laser, scattered dots, 300 dpi, 8 x 10 inches, no frame, LPT1. The input
  // boxes sound their bell for an empty entry, which keeps the value in brackets.
  console.keepShots = true;
  Type(console, "\n\n\n\n\n\n\n");
  PrintCommand(settings);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(console.bells, 4);
  EXPECT_EQ(console.errorBoxes, 0);
  // The screen is as the command found it, but for the notice that says the job is done.
  EXPECT_NE(console.screen.RowText(8).find("Printing of grey.bmp done."), std::string::npos);
  platform::CellBuffer withoutNotice = console.screen;
  for (int row = 7; row <= 9; ++row)
    for (int c = 1; c <= 80; ++c) withoutNotice.At(row, c) = before.At(row, c);
  EXPECT_TRUE(SameExceptRow4(withoutNotice, before));
  printtest::Page page = printtest::ReadPcl(printtest::ReadAll(lpt1));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(page.dpi, 300);
  EXPECT_EQ(page.Width(), 2400);
  EXPECT_EQ(page.Height(), 3000);
  EXPECT_EQ(page.planesPerRow, 1);
  EXPECT_TRUE(page.formFeedLast);
  EXPECT_NEAR(page.Density(0, 0, 0, 2400, 3000), 127.0 / 255, 0.01);

  // The dialog as it was drawn, and the progress on the screen while the job ran.
  ASSERT_FALSE(console.shots.empty());
  const platform::CellBuffer& dialog = console.shots.front();
  EXPECT_NE(dialog.RowText(5).find("PRINT grey.bmp"), std::string::npos) << dialog.RowText(5);
  EXPECT_EQ(dialog.At(5, 2).ch, 201);
  EXPECT_EQ(dialog.At(5, 2).attr, 0x0B);
  EXPECT_EQ(dialog.At(13, 79).ch, 188);
  EXPECT_EQ(dialog.RowText(6).substr(3, 11), "Printer (1)");
  EXPECT_EQ(dialog.At(6, 4).attr, 0x0E);
  EXPECT_EQ(dialog.At(6, 22).attr, 0x70);  // the field, black on light grey
  EXPECT_NE(dialog.RowText(6).find("1 laser (PCL)   2 DeskJet 500C   3 Epson 24-pin"), std::string::npos);
  EXPECT_EQ(dialog.RowText(9).substr(3, 13), "Size (8 x 10)");
  EXPECT_NE(dialog.RowText(12).find("ESC cancels."), std::string::npos);
  bool progress = false;
  for (auto& shot : console.shots) progress = progress || shot.RowText(11).find("Percent done: 100") != std::string::npos;
  EXPECT_TRUE(progress);
  console.shots.clear();
  console.keepShots = false;

  // DeskJet 500C, colour scattered dots, 150 dpi, 2 x 1 inches, a frame of 4, LPT2.
  console.bells = 0;
  Type(console, "23150\n2\n1\n4\n2");
  PrintCommand(settings);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(console.bells, 0);
  page = printtest::ReadPcl(printtest::ReadAll(lpt2));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(page.dpi, 150);
  EXPECT_EQ(page.planesPerRow, 3);
  EXPECT_EQ(page.Width(), 300);
  EXPECT_EQ(page.Height(), 150);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(page.Density(p, 0, 0, 300, 4), 1.0);  // the frame
    EXPECT_NEAR(page.Density(p, 4, 4, 296, 146), 127.0 / 255, 0.02);
  }
  EXPECT_EQ(platform::PrinterDevice(), "LPT1");

  // The next dialog offers the last choices.
  std::remove(lpt2.c_str());
  Type(console, "\n\n\n\n\n\n\n");
  PrintCommand(settings);
  EXPECT_EQ(printtest::ReadPcl(printtest::ReadAll(lpt2)).planes, page.planes);
  ResetPorts();
  szChosenGraphicFile[0] = 0;
}

// Values the printer cannot take are asked for again; ESC anywhere cancels without printing.
TEST(PrintCommand, RefusedValuesAndCancel) {
  PrintSettings settings;  // the main screen's, as a run starts
  WorkDir dir;
  std::string lpt1;
  RecordingConsole& console = StartDialog(dir, &lpt1);

  // Epson: printer 3, mode 5 is not offered (bell), mode 1; 300 dpi refused, 180; 9 inches wide
  // refused, 1; 0.5 long; a frame of 100 dots is wider than the area (bell), 2; port 4 (bell), 1.
  Type(console, "351300\n180\n9\n1\n0.5\n100\n2\n41");
  PrintCommand(settings);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(console.bells, 5);
  printtest::Page page = printtest::ReadEscP(printtest::ReadAll(lpt1));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(page.Width(), 180);
  EXPECT_EQ(page.Height(), 90);
  EXPECT_EQ(page.Dot(0, 1, 45), 1);   // the frame
  EXPECT_EQ(page.Dot(0, 178, 45), 1);
  EXPECT_TRUE(page.formFeedLast);

  for (const char* keys : {"\x1b", "1\x1b", "11\x1b", "1175\n\x1b", "1175\n1\n1\n0\n\x1b"}) {
    SCOPED_TRACE(keys);
    std::remove(lpt1.c_str());
    FillScreen();
    platform::CellBuffer before = console.screen;
    Type(console, keys);
    PrintCommand(settings);
    EXPECT_TRUE(console.keys.empty());
    EXPECT_TRUE(printtest::ReadAll(lpt1).empty());
    EXPECT_TRUE(SameExceptRow4(console.screen, before));
  }
  ResetPorts();
  szChosenGraphicFile[0] = 0;
}

// A RETURN too many, typed before the job began, neither stops the job nor is left over: the
// page comes out whole and the notice says so.
TEST(PrintCommand, AKeyTypedAheadDoesNotStopTheJob) {
  WorkDir dir;
  std::string lpt1;
  RecordingConsole& console = StartDialog(dir, &lpt1);
  Type(console, "11300\n1\n1\n0\n1\n");  // laser, scattered, 300 dpi, 1 x 1 inch, LPT1, and a RETURN more
  PrintSettings settings;
  PrintCommand(settings);
  EXPECT_TRUE(console.keys.empty());
  printtest::Page page = printtest::ReadPcl(printtest::ReadAll(lpt1));
  EXPECT_TRUE(page.formFeedLast);
  EXPECT_EQ(page.rowsSent, 300);
  EXPECT_NE(console.screen.RowText(8).find("Printing of grey.bmp done."), std::string::npos)
      << console.screen.RowText(8);
  ResetPorts();
  szChosenGraphicFile[0] = 0;
}

// ---- velk -p ----

struct RunResult {
  int code = 0;
  std::string out, err;
};

RunResult Velk(const WorkDir& dir, const std::string& env, const std::string& args) {
  std::string command = "cd '" + dir.Path() + "' && env -u VELK_LPT1 -u VELK_LPT2 -u VELK_LPT3 " + env + " '" +
                        VELK_BINARY + "' " + args + " >stdout.txt 2>stderr.txt </dev/null";
  int status = std::system(command.c_str());
  RunResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(dir.File("stdout.txt"));
  r.err = ReadText(dir.File("stderr.txt"));
  return r;
}

TEST(PrintCli, PrintsThroughTheSamePrintImage) {
  WorkDir dir;
  MakePictures();
  RunResult r = Velk(dir, "VELK_LPT1=out.prn", "-p GREY.BMP --printer epson --size 2x1 --frame 3");
  EXPECT_EQ(r.code, 0) << r.err;
  std::string progress;
  for (int v : {5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100}) progress += "Percent done: " + std::to_string(v) + "\n";
  EXPECT_EQ(r.out, progress);
  EXPECT_EQ(r.err, "");
  printtest::Page page = printtest::ReadEscP(printtest::ReadAll(dir.File("out.prn")));
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(page.Width(), 360);
  EXPECT_EQ(page.Height(), 180);
  EXPECT_EQ(page.formFeeds, 1);
  EXPECT_TRUE(page.formFeedLast);

  r = Velk(dir, "VELK_LPT2=two.prn", "-p bars.bmp --printer=dj500c --halftone=2 --dpi 75 --size 4x0.5 --port 2");
  EXPECT_EQ(r.code, 0) << r.err;
  page = printtest::ReadPcl(printtest::ReadAll(dir.File("two.prn")));
  EXPECT_EQ(page.planesPerRow, 3);
  EXPECT_EQ(page.rasterWidth, 300);
  EXPECT_EQ(page.Height(), 37);
  EXPECT_EQ(page.Density(1, 0, 0, 75, 37), 1.0);  // red: magenta
  EXPECT_EQ(page.Density(0, 0, 0, 75, 37), 0.0);  // and no cyan
  EXPECT_FALSE(Exists(dir.File("velk.log")));
}

TEST(PrintCli, FailuresGoToTheLog) {
  WorkDir dir;
  MakePictures();
  struct Case {
    const char* env;
    const char* args;
    const char* log;
    const char* err;  // one line naming the file and the problem
  } cases[] = {
      // The kit's code and what it means.
      {"VELK_LPT1=out.prn", "-p grey.bmp --dpi 250",
       "Error in printing(-5): the printer does not take this resolution or halftone mode\n",
       "velk: grey.bmp: Error in printing(-5): the printer does not take this resolution or halftone mode\n"},
      {"VELK_LPT1=out.prn", "-p bars.bmp",
       "Error in printing(-26): this printer and halftone mode take no 24-bit pictures (convert to 8 bits first)\n",
       "velk: bars.bmp: Error in printing(-26): this printer and halftone mode take no 24-bit pictures (convert to "
       "8 bits first)\n"},
      {"VELK_LPT1=out.prn", "-p grey.bmp --size 8.5x10",
       "Error in printing(-1): the print area is empty, smaller than the frame, or larger than 8 x 11 inches\n",
       "velk: grey.bmp: Error in printing(-1): the print area is empty, smaller than the frame, or larger than 8 x 11 "
       "inches\n"},
      {"", "-p grey.bmp", "Printer Error(1): no printer answers on LPT1\n\n",
       "velk: grey.bmp: Printer Error(1): no printer answers on LPT1\n"},
      {"", "-p grey.bmp --port 3", "Printer Error(1): no printer answers on LPT3\n\n",
       "velk: grey.bmp: Printer Error(1): no printer answers on LPT3\n"},
      {"VELK_LPT1=out.prn", "-p missing.bmp", "Can't open missing.bmp.\n", "velk: Can't open missing.bmp.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(dir.File("velk.log").c_str());
    RunResult r = Velk(dir, c.env, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadText(dir.File("velk.log")), c.log);
    EXPECT_FALSE(Exists(dir.File("out.prn")));
  }
}

TEST(PrintCli, UsageErrors) {
  WorkDir dir;
  MakePictures();
  const char* cases[] = {"-p", "-p grey.bmp bars.bmp", "-p grey.bmp --printer hp", "-p grey.bmp --halftone 4",
                         "-p grey.bmp --dpi many", "-p grey.bmp --size 8", "-p grey.bmp --size 0x3",
                         "-p grey.bmp --size 40x3", "-p grey.bmp --frame -1", "-p grey.bmp --port 4",
                         "-p grey.bmp --colour 1", "-p grey.bmp --dpi"};
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    RunResult r = Velk(dir, "VELK_LPT1=out.prn", args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("velk: -p: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: velk -p FILE"), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(dir.File("out.prn")));
    EXPECT_FALSE(Exists(dir.File("velk.log")));
  }
  RunResult help = Velk(dir, "", "-p --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: velk -p FILE", 0), 0u);
}

}  // namespace
