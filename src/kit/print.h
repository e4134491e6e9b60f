// The kit's print operations: a picture halftoned and scaled into a print area, sent in the
// language of the printer to the standard printer stream (platform/printer.h).
//
// Halftone modes: 0 black and white, scattered dots (error diffusion); 1 black and white, ordered
// dither; 2 colour, ordered dither; 3 colour, scattered dots. A 1-bit image is always printed with
// mode 1.
//
// Every operation returns 0 on success (also when the progress callback stopped the job early) or:
//   -5  a resolution or halftone mode the printer does not accept
//   -26 a 24-bit image where the printer or mode refuses it
//   -1  a bad print area: empty, narrower or shorter than the frame, more than 8 inches wide or
//       more than 11 inches long
//   -14 no memory for the work buffers
//   -18 the printer stream refused a byte
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kit/image.h"

namespace velk::kit {

// A print area in thousandths of an inch from the top-left corner of the printable page; the
// edges are included, so the width is right - left + 1.
struct PrintArea {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
};

// Called each time another tenth of the printed rows has been sent: 10 before the first row, then
// 20, 30 ... 110 after the last. Returning 1 stops the job (which still ends cleanly and succeeds).
using PrintProgress = int (*)(int);

// HP PCL raster graphics: 75, 100, 150, 200, 300, 600 or 1200 dots per inch; modes 0 and 1;
// 1- and 8-bit images.
int printimagelaser(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                    PrintProgress progress);

// HP DeskJet 500C: 75, 100, 150 or 300 dots per inch; modes 0 and 1 in black (1- and 8-bit
// images), modes 2 and 3 in colour with cyan, magenta and yellow planes (also 24-bit images).
int printimagedj500c(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                     PrintProgress progress);

// Epson 24-pin, ESC/P graphics: 180 dots per inch; modes 0 and 1; 1- and 8-bit images.
int printimageepson24(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                      PrintProgress progress);

using PrintOperation = int (*)(int mode, int dpi, imgdes* image, const PrintArea& area, int frame,
                               PrintProgress progress);

// The printer kinds of a print job.
constexpr int16_t kPrinterLaser = 0;
constexpr int16_t kPrinterEpson = 1;
constexpr int16_t kPrinterDeskJet = 2;

// The printer table: one row per printer the kit drives, in the order the print dialog numbers
// them (1, 2, 3). Everything that names, numbers or checks a printer reads it: the print job its
// operation, the dialog its choices and hints, "velk -p" its words and help.
struct PrinterModel {
  int16_t kind;                   // the printer kind of a print job (0 laser, 1 Epson, 2 DeskJet)
  const char* word;               // on the command line: --printer laser
  const char* otherWord;          // a second word for it, or nullptr
  const char* name;               // in the dialog's choices and in messages
  const char* about;              // the command line's help
  std::span<const int> resolutions;
  int defaultDpi;
  int halftoneModes;              // modes 0 to halftoneModes - 1
  const char* halftoneHint;       // the dialog's hint for the modes
  PrintOperation print;
};

std::span<const PrinterModel> Printers();
// The row of a print job's kind; kinds no other row has are the Epson 24-pin's.
const PrinterModel& PrinterOfKind(int kind);
// The row a command-line word names, or nullptr.
const PrinterModel* PrinterNamed(std::string_view word);
bool TakesResolution(const PrinterModel& printer, int dpi);

// What a result code of the print operations means, for the user ("the print area is ...").
const char* PrintResultText(int code);

}  // namespace velk::kit
