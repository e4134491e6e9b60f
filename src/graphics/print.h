// Printing a graphic file: loading it, checking the printer, sending it through the kit's print
// operation for the printer kind, and the progress callback that also lets a key stop the job.
#pragma once

#include <cstdint>
#include <string>

#include "kit/print.h"

namespace velk {

// Printer kinds: 0 laser (HP PCL), 2 HP DeskJet 500C, any other number Epson 24-pin (the kit's
// printer table, kit/print.h).
using kit::kPrinterDeskJet;
using kit::kPrinterEpson;
using kit::kPrinterLaser;

// Prints `name`: printer kind, halftone mode, resolution in dots per inch, the right and bottom
// edges of the print area in thousandths of an inch (the area starts at the page's top-left
// corner), frame width in dots, port (0 LPT1, 1 LPT2, any other LPT3). Every failure is reported
// through ErrorMessage; the printer stream is on LPT1 again afterwards.
void PrintImage(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                int16_t bottom, int16_t frame, int16_t port);

// PrintImage with its outcome: 0 when the page came out, 1 when the user stopped the job (the
// part printed is ejected), -1 when a failure was reported.
int PrintImageJob(const char* name, int16_t kind, int16_t mode, int16_t dpi, int16_t right,
                  int16_t bottom, int16_t frame, int16_t port);

// The messages of a failed job: a printer that is off or out of line, with its status ("Printer
// Error(1): no printer answers on LPT1\n"), and a code of the kit's print operations ("Error in
// printing(-5): the printer does not take ...").
std::string PrinterErrorText(unsigned status, int port);
std::string PrintingErrorText(int code);

// The kit's progress callback, with the value less 5 (at most 100) as the percentage done. In the
// command-line modes it writes "Percent done: %d" on standard output, and a waiting key is read
// and stops the job (returns 1). On the interactive screen it shows the percentage and a bar in
// the PROGRESS box (DrawPrintProgressBox), and a key asks "Stop printing? Y/N" first: only Y
// stops the job.
int ShowPrintProgress(int value);

// The PROGRESS box of a job on the interactive screen, rows 10 to 13 of the work area.
void DrawPrintProgressBox();

}  // namespace velk
