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

int CallKit(int16_t kind, int16_t mode, int16_t dpi, kit::imgdes* image, const kit::PrintArea& area,
            int16_t frame) {
  if (kind == kPrinterLaser) return kit::printimagelaser(mode, dpi, image, area, frame, ShowPrintProgress);
  if (kind == kPrinterDeskJet) return kit::printimagedj500c(mode, dpi, image, area, frame, ShowPrintProgress);
  return kit::printimageepson24(mode, dpi, image, area, frame, ShowPrintProgress);
}

// The message of a printer that is off or out of line, with the line feed it has always had (the
// screen's box leaves it out; the log keeps the text as it is).
std::string PrinterErrorText(unsigned status) {
  char text[40];
  std::snprintf(text, sizeof text, "Printer Error(%u)\n", status);
  return text;
}

std::string PrintingErrorText(int code) {
  char text[40];
  std::snprintf(text, sizeof text, "Error in printing(%d)", code);
  return text;
}

}  // namespace

int PrintImageJob(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                  int16_t bottom, int16_t frame, int16_t port) {
  kit::imgdes image;
  int16_t type = 0;
  if (LoadImage(name, &type, &image) != 0) return -1;  // reported by LoadImage

  uint8_t status = platform::PrinterStatus(port);
  if (status & (platform::kPrinterTimeOut | platform::kPrinterIoError)) {
    kit::freeimage(&image);
    ErrorMessage(PrinterErrorText(status));
    return -1;
  }

  kit::PrintArea area;
  area.left = 0;
  area.top = 0;
  area.right = right;
  area.bottom = bottom;
  if (port != 0) platform::ReopenPrinter(PortDevice(port), "wb");
  int code = CallKit(kind, mode, dpi, &image, area, frame);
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
  return 0;
}

void PrintImage(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                int16_t bottom, int16_t frame, int16_t port) {
  PrintImageJob(name, kind, mode, dpi, right, bottom, frame, port);
}

int ShowPrintProgress(int value) {
  int shown = std::min(value - 5, 100);
  auto& console = platform::GetConsole();
  if (console.KeyWaiting()) {
    GetKey();
    return 1;
  }
  CurrentReporter().ProgressLine("Percent done: " + std::to_string(shown));
  return 0;
}

}  // namespace velk
