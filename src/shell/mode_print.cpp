// "-p FILE [options]": prints one graphic file from the command line, through the same PrintImage
// as the screen's command, with the messages of the command-line modes.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/reporter.h"
#include "graphics/print.h"
#include "kit/print.h"
#include "platform/console.h"
#include "platform/plain_console.h"
#include "shell/modes.h"
#include "shell/named_files.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {
namespace {

// The printers' words, "laser|dj500c|epson", or with `last` before the last one ("laser, dj500c
// or epson").
std::string PrinterWords(const char* between, const char* last) {
  std::string words;
  auto printers = kit::Printers();
  // The separator goes before each word and depends on its place: none before the first, `last`
  // before the final one, `between` before the others. Three words with ", " and " or " give
  // "laser", then ", dj500c", then " or epson". The first test wins when the table has a single
  // printer, so that word stands alone.
  for (size_t i = 0; i < printers.size(); ++i)
    words += (i == 0 ? "" : i + 1 == printers.size() ? last : between) + std::string(printers[i].word);
  return words;
}

std::string Usage() {
  return "usage: velk -p FILE [--printer " + PrinterWords("|", "|") + "] [--halftone 0-3] [--dpi N]\n"
         "                    [--size WxH] [--frame N] [--port 1-3]\n";
}

// The options' help; the printers' lines come from the printer table.
std::string Options() {
  std::string printers, dpis;
  for (const kit::PrinterModel& p : kit::Printers()) {
    // The text collected so far tells whether a separator is due: it is empty only for the first
    // printer.
    printers += (printers.empty() ? "" : ", ") + std::string(p.word) + " (" + p.about + ")";
    std::string list;
    for (int dpi : p.resolutions) list += " " + std::to_string(dpi);
    // The break inside the separator is followed by 14 spaces, the width of "  --dpi       ", so
    // each further printer starts under the first. A printer with resolutions 100 and 200 and
    // default 100 would read "word 100 200 (default 100)".
    dpis += (dpis.empty() ? "" : ";\n              ") + std::string(p.word) + list + " (default " +
            std::to_string(p.defaultDpi) + ")";
  }
  return "  --printer   " + printers + "\n"
         "  --halftone  0 scattered dots (default), 1 ordered dither; on the dj500c also\n"
         "              2 colour ordered dither, 3 colour scattered dots\n"
         "  --dpi       " + dpis + "\n"
         "  --size      the print area in inches, at most 8 wide and 11 long (default 8x10)\n"
         "  --frame     a black frame this many printer dots wide along the area (default 0)\n"
         "  --port      1 to 3: LPT1 (default), LPT2, LPT3; VELK_LPT1 to VELK_LPT3 name a device,\n"
         "              a file, or |command to pipe into\n";
}

// Without a keyboard (input from a pipe or a file) nothing stops a job: the input is not keys.
class NoKeyboardConsole : public platform::PlainConsole {
 public:
  bool KeyWaiting() override { return false; }
};

// The velk:: qualifier is needed: inside this unnamed namespace the plain name finds this
// one-argument function first and hides the three-argument one.
int UsageError(const std::string& problem) { return velk::UsageError("-p", problem, Usage()); }

// The numbers start above every single-byte character code, so none can equal the letter of a
// short option.
enum PrintOption { kPrinter = 1000, kHalftone, kDpi, kSize, kFrame, kPort };

// Accepts a whole decimal argument within low and high, both included; on failure *value keeps
// what it had, so a default survives.
bool ParseInt(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Inches as thousandths: "8", "8.5", "7.25". A positive size that fits the area's 16-bit edges.
bool ParseInches(const std::string& text, long* thousandths) {
  // Checking the characters first keeps out what strtod would take besides plain decimals: signs,
  // exponents, hexadecimal, leading spaces, "inf" and "nan". Strings such as "." or "1.2.3" pass
  // here and fail below, where strtod stops before the end.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // 32 inches become 32000 thousandths, which still fits in 16 bits when RunPrint narrows the
  // edges.
  if (*end != '\0' || !(v > 0) || v > 32.0) return false;
  *thousandths = std::lround(v * 1000);
  // A tiny size can round to nothing: "0.0004" is above zero but gives 0 thousandths, and is
  // refused here.
  return *thousandths > 0;
}

}  // namespace

int RunPrint(const Arguments& args) {
  std::string file;
  // The first printer in the table is the default.
  const kit::PrinterModel* printer = &kit::Printers()[0];
  // The sizes are in thousandths of an inch, so 8000 by 10000 is 8x10 inches. A dpi of -1 means
  // none was given; --dpi itself accepts nothing below 1.
  long mode = 0, dpi = -1, frame = 0, port = 1, width = 8000, height = 10000;
  ModeOptions options = ReadModeOptions(args, {{"printer", required_argument, nullptr, kPrinter},
                                                {"halftone", required_argument, nullptr, kHalftone},
                                                {"dpi", required_argument, nullptr, kDpi},
                                                {"size", required_argument, nullptr, kSize},
                                                {"frame", required_argument, nullptr, kFrame},
                                                {"port", required_argument, nullptr, kPort}});
  if (!options.problem.empty()) return UsageError(options.problem);
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    std::fputs(Options().c_str(), stdout);
    return kExitDone;
  }
  if (options.operands.size() > 1)
    return UsageError("one file at a time (\"" + options.operands[0] + "\" and \"" + options.operands[1] + "\")");
  if (!options.operands.empty()) file = options.operands[0];
  // Values are applied in the order they are held, so a later one for the same option replaces the
  // earlier.
  for (const auto& [option, value] : options.values) {
    if (option == kPrinter) {
      printer = kit::PrinterNamed(value);
      if (!printer) return UsageError("unknown printer \"" + value + "\" (" + PrinterWords(", ", " or ") + ")");
    } else if (option == kHalftone) {
      if (!ParseInt(value, 0, 3, &mode)) return UsageError("--halftone takes 0, 1, 2 or 3");
    } else if (option == kDpi) {
      if (!ParseInt(value, 1, 32767, &dpi)) return UsageError("--dpi takes a number of dots per inch");
    } else if (option == kSize) {
      // Splits at the first x: "4.5x6" gives 4500 and 6000. A missing side is empty and a second x
      // stays in the height, and ParseInches refuses both.
      size_t x = value.find('x');
      if (x == std::string::npos || !ParseInches(value.substr(0, x), &width) ||
          !ParseInches(value.substr(x + 1), &height))
        return UsageError("--size takes WIDTHxHEIGHT in inches, such as 8x10 or 4.5x6");
    } else if (option == kFrame) {
      if (!ParseInt(value, 0, 32767, &frame)) return UsageError("--frame takes a number of dots from 0 to 32767");
    } else if (option == kPort) {
      if (!ParseInt(value, 1, 3, &port)) return UsageError("--port takes 1, 2 or 3");
    }
  }
  if (file.empty()) return UsageError("which file? (velk -p FILE)");
  // Chosen only after the loop, when the printer is settled, so --printer and --dpi may come in
  // either order.
  if (dpi < 0) dpi = printer->defaultDpi;

  SetRunMode(1);
  ReportErrorsAsLines(file);
  // The picture named: that file, or the one file that spells it in another case.
  std::string path;
  if (std::string problem = NamedFileProblem(file, &path); !problem.empty()) {
    ErrorMessage(problem);
    return kExitFailed;
  }
  file = path;
  // The console has to be in place before the job starts.
  if (!isatty(STDIN_FILENO)) platform::InstallConsole(std::make_unique<NoKeyboardConsole>());
  // The edges count from 0, so a width of 8000 is passed as 7999, and ports 1 to 3 become 0 to 2.
  // The ranges checked while parsing keep each cast within 16 bits.
  int result = PrintImageJob(file.c_str(), printer->kind, static_cast<int16_t>(mode), static_cast<int16_t>(dpi),
                             static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1),
                             static_cast<int16_t>(frame), static_cast<int16_t>(port - 1));
  return result == 0 ? kExitDone : kExitFailed;
}

}  // namespace velk
