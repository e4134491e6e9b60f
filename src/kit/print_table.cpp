/*
 * Holds the constant table of the printers, the lookups that pick a row of it by kind or by word,
 * a check of a resolution against a row, and the wording of result codes.
 */
#include <algorithm>

#include "kit/print.h"

namespace velk::kit {
namespace {

constexpr int kLaserDpi[] = {75, 100, 150, 200, 300, 600, 1200};
constexpr int kDeskJetDpi[] = {75, 100, 150, 300};
constexpr int kEpsonDpi[] = {180};

// The resolutions and mode count of a row must agree with what its operation accepts:
// printimagedj500c takes 75, 100, 150 and 300 with modes 0 to 3, hence the 4.
constexpr PrinterModel kPrinters[] = {
    {kPrinterLaser, "laser", nullptr, "laser (PCL)", "HP PCL, the default", kLaserDpi, 300, 2,
     "0 scattered dots   1 ordered dither", printimagelaser},
    {kPrinterDeskJet, "dj500c", "deskjet", "DeskJet 500C", "HP DeskJet 500C", kDeskJetDpi, 300, 4,
     "0 scattered 1 ordered, colour: 2 ordered 3 scattered", printimagedj500c},
    {kPrinterEpson, "epson", nullptr, "Epson 24-pin", "Epson 24-pin", kEpsonDpi, 180, 2,
     "0 scattered dots   1 ordered dither", printimageepson24},
};

}  // namespace

std::span<const PrinterModel> Printers() { return kPrinters; }

const PrinterModel& PrinterOfKind(int kind) {
  for (const PrinterModel& p : kPrinters)
    if (p.kind == kind) return p;
  // This goes by position, not kind: the Epson row has kind 1 but index 2, so reordering the table
  // would change the fallback.
  return kPrinters[2];
}

const PrinterModel* PrinterNamed(std::string_view word) {
  // A null otherWord has to be skipped, because comparing a string_view with a null pointer is
  // undefined.
  for (const PrinterModel& p : kPrinters)
    if (word == p.word || (p.otherWord && word == p.otherWord)) return &p;
  return nullptr;
}

bool TakesResolution(const PrinterModel& printer, int dpi) {
  return std::find(printer.resolutions.begin(), printer.resolutions.end(), dpi) != printer.resolutions.end();
}

const char* PrintResultText(int code) {
  switch (code) {
    case kOk: return "done";
    case kBadSize: return "the print area is empty, smaller than the frame, or larger than 8 x 11 inches";
    case kBadResolution: return "the printer does not take this resolution or halftone mode";
    case kNoMemory: return "not enough memory for the print job";
    case kPrinterError: return "the printer port stopped taking data";
    case kBadDepth: return "this printer and halftone mode take no 24-bit pictures (convert to 8 bits first)";
    default: return "an unknown failure of the print job";
  }
}

}  // namespace velk::kit
