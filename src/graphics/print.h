// Printing a graphic file: loading it, checking the printer, sending it through the kit's print
// operation for the printer kind, and the progress callback that also lets a key stop the job.
#pragma once

#include <cstdint>

namespace velk {

// Printer kinds: 0 laser (HP PCL), 2 HP DeskJet 500C, any other number Epson 24-pin.
constexpr int16_t kPrinterLaser = 0;
constexpr int16_t kPrinterEpson = 1;
constexpr int16_t kPrinterDeskJet = 2;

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

// The kit's progress callback, with the value less 5 (at most 100) as the percentage done. In the
// command-line modes it writes "Percent done: %d" on standard output, and a waiting key is read
// and stops the job (returns 1). On the interactive screen it shows the percentage and a bar in
// the PROGRESS box (DrawPrintProgressBox), and a key asks "Stop printing? Y/N" first: only Y
// stops the job.
int ShowPrintProgress(int value);

// The PROGRESS box of a job on the interactive screen, rows 10 to 13 of the work area.
void DrawPrintProgressBox();

}  // namespace velk
