// The parallel printer ports: the BIOS status service and the standard printer stream.
//
// VELK_LPT1, VELK_LPT2 and VELK_LPT3 say where each port leads: a device or file to write
// ("/dev/usb/lp0", "page.prn"), or a command to pipe into when the value starts with '|'
// ("|lp -o raw"). A port that is not set, or that cannot be opened, answers the status query with
// the time-out bit, as a port without a printer did.
//
// The standard printer stream starts on LPT1 and can be reopened on another port. It is opened at
// its first byte, so reopening never creates or empties a file that nothing is printed to. Within
// one run everything sent to a file port lands in that file in order: the first opening of a port
// empties its file, later openings of the same port add to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::platform {

// Status bits of the BIOS printer service.
constexpr uint8_t kPrinterTimeOut = 0x01;
constexpr uint8_t kPrinterIoError = 0x08;
constexpr uint8_t kPrinterSelected = 0x10;
constexpr uint8_t kPrinterOutOfPaper = 0x20;
constexpr uint8_t kPrinterAcknowledge = 0x40;
constexpr uint8_t kPrinterNotBusy = 0x80;
// What a port that leads somewhere writable reports: selected and not busy.
constexpr uint8_t kPrinterReady = kPrinterSelected | kPrinterNotBusy;

// The status of port 0 (LPT1), 1 (LPT2) or any other number (LPT3).
uint8_t PrinterStatus(int port);

// The device name of a port number: "LPT1", "LPT2" or "LPT3".
const char* PrinterDeviceName(int port);

// Closes the standard printer stream and points it at `device` ("LPT1" ... "LPT3", any case) with
// the fopen mode given ("wb"). False when the device name is not one of the three.
bool ReopenPrinter(const char* device, const char* mode);

// The device the standard printer stream is on.
std::string PrinterDevice();

// Sends bytes to the printer stream; false when the stream refused any of them (the port leads
// nowhere, a full disk, a command that ended).
bool PrinterWrite(const void* data, size_t size);
bool PrinterPut(uint8_t byte);
bool PrinterFlush();

// The end of a job: flushes the stream, and closes a command pipe so that the command sees the
// end of its input (the next byte starts the command again). False when the flush failed or the
// command reported a failure.
bool EndPrinterJob();

// Commands started for a pipe port write their output nowhere (true) or to the program's own
// standard output and error (false, the default). The interactive screen sets this, so no
// command can write under the text screen.
void SetPrinterCommandQuiet(bool quiet);

// Closes the stream (at the end of a run, or in tests); the next byte opens it again.
void ClosePrinter();

}  // namespace velk::platform
