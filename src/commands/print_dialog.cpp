// ALT-P on the main screen: a small dialog in the work area chooses the printer, halftone mode,
// resolution, print area, frame and port for the current graphic file, which is then printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>

#include "commands/picture_commands.h"
#include "graphics/print.h"
#include "kit/print.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/notice.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// The dialog's box and columns.
constexpr int kTop = 5, kBottom = 13, kLeft = 2, kRight = 79;
constexpr int kLabelColumn = 4, kFieldColumn = 22, kChoiceHintColumn = 26, kHintColumn = 28;
constexpr int kLabelColour = 14, kHintColour = 11, kBoxColour = 11;
enum Row { kPrinterRow = 6, kHalftoneRow, kResolutionRow, kSizeRow, kFrameRow, kPortRow, kHelpRow };
constexpr int kHeightFieldColumn = 30;

using Settings = PrintSettings;

// The dialog's printer `printer` (1, 2, 3 ...): its row of the kit's printer table.
const kit::PrinterModel& Printer(int printer) {
  auto printers = kit::Printers();
  return printers[static_cast<size_t>(std::clamp(printer, 1, static_cast<int>(printers.size())) - 1)];
}

int Modes(int printer) { return Printer(printer).halftoneModes; }

// The choices of the printer row: "1 laser (PCL)   2 DeskJet 500C   3 Epson 24-pin".
std::string PrinterChoices() {
  std::string s;
  int n = 0;
  for (const kit::PrinterModel& p : kit::Printers()) {
    if (n++ > 0) s += "   ";
    s += std::to_string(n) + " " + p.name;
  }
  return s;
}

void Label(int row, int column, const std::string& text) { Display(row, column, text, kLabelColour, 0); }
void Hint(int row, int column, const std::string& text) { Display(row, column, text, kHintColour, 0); }

// Paints a field in the input box's colours, black on light grey, with `text` in it.
void Field(int row, int column, int width, const std::string& text) {
  std::string cells = text.substr(0, static_cast<size_t>(width));
  cells.resize(static_cast<size_t>(width), ' ');
  DisplayBackground(row, column, cells, 0, 7, 0);
}

// A choice of one digit from `first` to `last`: the digit, RETURN for the default, ESC. Returns
// the digit chosen, or -1 for ESC.
int Choose(int row, int column, int first, int last, int current) {
  Field(row, column, 1, "");
  GotoXY(row, column);
  CursorOn();
  int chosen = -1;
  for (;;) {
    platform::GetConsole().Present();
    int key = GetKey();
    if (key == kEsc) break;
    if (key == kReturn) {
      chosen = current;
      break;
    }
    if (key >= '0' + first && key <= '0' + last) {
      chosen = key - '0';
      break;
    }
    Bell();
  }
  CursorOff();
  if (chosen >= 0) Field(row, column, 1, std::to_string(chosen));
  return chosen;
}

// A typed value in an input box of `width` characters; an empty entry keeps `current`. Returns
// false for ESC.
bool Ask(int row, int column, int width, const std::string& current, std::string* value) {
  char buffer[16] = {};
  std::snprintf(buffer, sizeof buffer, "%s", current.c_str());
  Field(row, column, width, "");
  if (InputBox(row, column, buffer, width) != kReturn) return false;
  *value = buffer;
  Field(row, column, width, *value);
  return true;
}

bool ParseNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) return false;
  int v = std::atoi(text.c_str());
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

// Inches: "8", "7.5"; at most `limit`. Thousandths of an inch in `thousandths`.
bool ParseInches(const std::string& text, double limit, int* thousandths) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v > 0) || v > limit) return false;
  *thousandths = static_cast<int>(std::lround(v * 1000));
  return *thousandths > 0;
}

std::string Joined(std::span<const int> list) {
  std::string s;
  for (int v : list) {
    if (!s.empty()) s += ' ';
    s += std::to_string(v);
  }
  return s;
}

std::string Shortened(const std::string& name, size_t most) {
  return ShortenPath(name, most);
}

// The hints that depend on the printer: its halftone modes and resolutions.
void PrinterHints(int printer) {
  SetForeground(0);
  SetBackground(0);
  for (int row : {kHalftoneRow, kResolutionRow})
    for (int c = kChoiceHintColumn - 2; c < kRight; ++c) XYChar(row, c, ' ');
  Hint(kHalftoneRow, kChoiceHintColumn, Printer(printer).halftoneHint);
  Hint(kResolutionRow, kHintColumn + 2, "dots per inch: " + Joined(Printer(printer).resolutions));
}

void DrawDialog(const Settings& s) {
  WipeScreen();
  DrawBox(kBoxColour, kTop, kLeft, kBottom, kRight, "PRINT " + Shortened(szChosenGraphicFile, 60));
  Label(kPrinterRow, kLabelColumn, "Printer (" + std::to_string(s.printer) + ")");
  Hint(kPrinterRow, kChoiceHintColumn, PrinterChoices());
  Label(kHalftoneRow, kLabelColumn, "Halftone (" + std::to_string(s.halftone) + ")");
  Label(kResolutionRow, kLabelColumn, "Resolution (" + std::to_string(s.dpi) + ")");
  Label(kSizeRow, kLabelColumn, "Size (" + s.width + " x " + s.height + ")");
  Label(kSizeRow, kHeightFieldColumn - 2, "x");
  Hint(kSizeRow, kHeightFieldColumn + 7, "inches, at most 8 x 11");
  Label(kFrameRow, kLabelColumn, "Frame (" + std::to_string(s.frame) + ")");
  Hint(kFrameRow, kHintColumn + 2, "dots");
  Label(kPortRow, kLabelColumn, "Port (" + std::to_string(s.port) + ")");
  Hint(kPortRow, kChoiceHintColumn, "1 LPT1   2 LPT2   3 LPT3");
  PrinterHints(s.printer);
  Display(kHelpRow, -1, "Type a value or RETURN for the one in brackets; ESC cancels.", kHintColour, 0);
}

// One side of the print area on the size row, asked until it is a size of at most `limit` inches
// (a bell for anything else): `inches` as typed, `thousandths` its value; false for ESC.
bool AskInches(int column, double limit, std::string* inches, int* thousandths) {
  for (;;) {
    std::string text;
    if (!Ask(kSizeRow, column, 5, *inches, &text)) return false;
    if (ParseInches(text, limit, thousandths)) {
      *inches = text;
      return true;
    }
    Bell();
  }
}

// Runs the dialog; false when the user cancelled it.
bool RunDialog(Settings* s) {
  DrawDialog(*s);
  int printer = Choose(kPrinterRow, kFieldColumn, 1, static_cast<int>(kit::Printers().size()), s->printer);
  if (printer < 0) return false;
  if (printer != s->printer) {
    // Another printer: its own first choices where the old ones do not apply.
    if (s->halftone >= Modes(printer)) s->halftone = 0;
    if (!kit::TakesResolution(Printer(printer), s->dpi)) s->dpi = Printer(printer).defaultDpi;
    s->printer = printer;
    Label(kHalftoneRow, kLabelColumn, "Halftone (" + std::to_string(s->halftone) + ")  ");
    Label(kResolutionRow, kLabelColumn, "Resolution (" + std::to_string(s->dpi) + ")  ");
  }
  PrinterHints(printer);

  int halftone = Choose(kHalftoneRow, kFieldColumn, 0, Modes(printer) - 1, s->halftone);
  if (halftone < 0) return false;
  s->halftone = halftone;

  for (;;) {
    std::string text;
    if (!Ask(kResolutionRow, kFieldColumn, 4, std::to_string(s->dpi), &text)) return false;
    int dpi = 0;
    if (ParseNumber(text, 1, 9999, &dpi) && kit::TakesResolution(Printer(printer), dpi)) {
      s->dpi = dpi;
      break;
    }
    Bell();
  }

  int widthThousandths = 0, heightThousandths = 0;
  if (!AskInches(kFieldColumn, 8, &s->width, &widthThousandths)) return false;
  if (!AskInches(kHeightFieldColumn, 11, &s->height, &heightThousandths)) return false;

  // A frame fits when it is no wider than the narrower side of the area in dots.
  int narrower = static_cast<int>(std::min(widthThousandths, heightThousandths) * static_cast<long>(s->dpi) / 1000);
  for (;;) {
    std::string text;
    if (!Ask(kFrameRow, kFieldColumn, 4, std::to_string(s->frame), &text)) return false;
    int frame = 0;
    if (ParseNumber(text, 0, narrower, &frame)) {
      s->frame = frame;
      break;
    }
    Bell();
  }

  int port = Choose(kPortRow, kFieldColumn, 1, 3, s->port);
  if (port < 0) return false;
  s->port = port;
  return true;
}

}  // namespace

void PrintCommand(PrintSettings& remembered) {
  if (!GraphicChosen()) return;
  Settings s = remembered;
  int result = -1;
  SaveScreen();
  bool go = RunDialog(&s);
  if (go) {
    remembered = s;
    int width = 0, height = 0;
    ParseInches(s.width, 8, &width);
    ParseInches(s.height, 11, &height);
    WipeScreen();
    const std::string shown = ShortenPath(szChosenGraphicFile, 40);
    InfoMessage("Printing " + shown + " on " + platform::PrinterDeviceName(s.port - 1) + " (any key stops)", 0);
    DrawPrintProgressBox();
    // Keys typed before the job began were meant for the dialog, not for stopping the job.
    for (auto& console = platform::GetConsole(); console.KeyWaiting();) GetKey();
    platform::SetPrinterCommandQuiet(true);
    result = PrintImageJob(szChosenGraphicFile, Printer(s.printer).kind, static_cast<int16_t>(s.halftone),
                           static_cast<int16_t>(s.dpi), static_cast<int16_t>(width - 1),
                           static_cast<int16_t>(height - 1), static_cast<int16_t>(s.frame),
                           static_cast<int16_t>(s.port - 1));
  }
  // The screen comes back as the command found it, and says how the job ended (an error has
  // said so in its box already).
  RestoreScreen();
  ShowDiskFree();
  const std::string name = BaseName(szChosenGraphicFile);
  if (result == 0) ShowNotice("Printing of " + name + " done.");
  if (result == 1) ShowNotice("Printing of " + name + " stopped.");
}

}  // namespace velk
