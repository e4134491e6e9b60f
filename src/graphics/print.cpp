#include "graphics/print.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "graphics/loadsave.h"
#include "kit/image.h"
#include "kit/print.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "state/globals.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/screen.h"

namespace velk {
namespace {

const char* PortDevice(int16_t port) { return port == 1 ? "LPT2" : "LPT3"; }

// The PROGRESS box: the percentage on its first row, a bar of marks on its second.
constexpr int kBoxTop = 10, kBoxLeft = 24, kBoxBottom = 13, kBoxRight = 56;
constexpr int kBarWidth = kBoxRight - kBoxLeft - 1;

// Set when the user answered Y: the kit ends the job early and reports success, so the job
// learns it here. Cleared at the start of every job.
bool gStopAsked = false;

void ShowInBox(const std::string& text, int colour) {
  std::string line(kBarWidth, ' ');
  line.replace((kBarWidth - text.size()) / 2, text.size(), text);
  Display(kBoxTop + 1, kBoxLeft + 1, line, colour, 0);
}

// A key came during the job: true when the user wants it stopped.
bool AskToStop() {
  ShowInBox("Stop printing? Y/N", 14);
  int key = GetKey();
  return key == 'y' || key == 'Y';
}

}  // namespace

// With the line feed it has always had (the screen's box leaves it out; the log keeps the text as
// it is).
std::string PrinterErrorText(unsigned status, int port) {
  std::string why;
  if (status & platform::kPrinterTimeOut)
    why = std::string("no printer answers on ") + platform::PrinterDeviceName(port);
  else if (status & platform::kPrinterIoError)
    why = std::string("the printer on ") + platform::PrinterDeviceName(port) + " reports an error";
  return "Printer Error(" + std::to_string(status) + ")" + (why.empty() ? "" : ": " + why) + "\n";
}

std::string PrintingErrorText(int code) {
  return "Error in printing(" + std::to_string(code) + "): " + kit::PrintResultText(code);
}

int PrintImageJob(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                  int16_t bottom, int16_t frame, int16_t port) {
  gStopAsked = false;
  kit::imgdes image;
  int16_t type = 0;
  if (LoadImage(name, &type, &image) != 0) return -1;  // reported by LoadImage

  uint8_t status = platform::PrinterStatus(port);
  if (status & (platform::kPrinterTimeOut | platform::kPrinterIoError)) {
    kit::freeimage(&image);
    ErrorMessage(PrinterErrorText(status, port));
    return -1;
  }

  kit::PrintArea area;
  area.left = 0;
  area.top = 0;
  area.right = right;
  area.bottom = bottom;
  if (port != 0) platform::ReopenPrinter(PortDevice(port), "wb");
  int code = kit::PrinterOfKind(kind).print(mode, dpi, &image, area, frame, ShowPrintProgress);
  kit::freeimage(&image);

  if (code != 0) {
    platform::EndPrinterJob();
    if (port != 0) platform::ReopenPrinter("LPT1", "wb");
    ErrorMessage(PrintingErrorText(code));
    return -1;
  }

  // The form feed brings the page out. Should the stream refuse it, or a print command fail, the
  // page has not come out, and the user is told so rather than left believing it printed.
  bool ejected = platform::PrinterPut(0x0C);
  ejected = platform::EndPrinterJob() && ejected;
  if (port != 0) platform::ReopenPrinter("LPT1", "wb");
  if (!ejected) {
    ErrorMessage(PrintingErrorText(kit::kPrinterError));
    return -1;
  }
  return gStopAsked ? 1 : 0;
}

void PrintImage(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                int16_t bottom, int16_t frame, int16_t port) {
  PrintImageJob(name, kind, mode, dpi, right, bottom, frame, port);
}

void DrawPrintProgressBox() {
  DrawBox(15, kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, "PROGRESS");
  platform::GetConsole().Present();
}

int ShowPrintProgress(int value) {
  int shown = std::min(value - 5, 100);
  auto& console = platform::GetConsole();
  if (CurrentReporter().ShowsProgress()) {
    // One place on the screen, written over as the job goes on; a key asks before it stops.
    if (console.KeyWaiting()) {
      GetKey();
      if (AskToStop()) {
        gStopAsked = true;
        return 1;
      }
    }
    ShowInBox("Percent done: " + std::to_string(std::max(shown, 0)), 15);
    int marks = std::clamp(shown, 0, 100) * kBarWidth / 100;
    Display(kBoxTop + 2, kBoxLeft + 1, std::string(marks, static_cast<char>(219)), 9, 0);
    console.Present();
    return 0;
  }
  if (console.KeyWaiting()) {
    GetKey();
    return 1;
  }
  CurrentReporter().ProgressLine("Percent done: " + std::to_string(shown));
  return 0;
}

}  // namespace velk
