#include "ui/reporter.h"
#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kit/codec_table.h"
#include "kit/image.h"
#include "lists/records.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/plain_console.h"
#include "platform/progress_line.h"
#include "platform/terminal_io.h"
#include "shell/modes.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// Writes straight to stderr because VelkMain can call this before a console is installed.
void MemoryError() {
  std::fputs("You don't have enough conventional RAM available to run Velk.\n", stderr);
  std::fputs("You need at least 278K free.\n", stderr);
}

// A product of a kit figure and its unit, as a signed 32-bit value; negative amounts show as 0.
int32_t Bytes(int64_t amount, int64_t unit) {
  // The product is formed in 64 bits, then cut to its low 32. With unit 16384, an amount of 196608
  // gives 3221225472, which reads as negative and shows as 0; 262145 wraps past 4 GiB and shows as
  // 16384.
  int64_t product = static_cast<int64_t>(static_cast<int32_t>(amount * unit));
  return product < 0 ? 0 : static_cast<int32_t>(product);
}

void MemoryReport() {
  platform::ClearTerminal();
  const struct {
    const char* format;
    int32_t bytes;
  } lines[] = {
      {"Conventional memory available: %s bytes\n\r", Bytes(kit::cmavailable(), 16)},
      {"    Expanded memory available: %s bytes\n\r", Bytes(kit::emavailable(), 16384)},
      {"    Extended memory available: %s bytes\n\r", Bytes(kit::xmavailable(), 1024)},
      {"     Virtual memory available: %s bytes\n\r", Bytes(kit::fmavailable(), 1)},
  };
  for (const auto& line : lines) {
    char text[96];
    std::snprintf(text, sizeof text, line.format, CommaText(line.bytes).c_str());  // 2,147,483,647
    platform::ConsoleWrite(text);
  }
  platform::ConsoleWrite("\nHit any key to continue.\n\r");
  std::fflush(stdout);
  platform::GetConsole().ReadKey();
}

// The folder of the screen's archives, made when it is missing only for a run that uses it.
void SetHomeDirectory(bool create) {
  std::string home = platform::HomeDir(create);
  std::snprintf(szVelkDir, sizeof szVelkDir, "%s", home.c_str());
}

// "bmp, gif, ... or tif": the extensions of the codec table.
std::string TypeWords() {
  std::string words;
  auto codecs = kit::Codecs();
  for (size_t i = 0; i < codecs.size(); ++i) {
    // Three extensions would get ", " before the second and " or " before the third, where i + 1
    // equals the size.
    if (i > 0) words += i + 1 == codecs.size() ? " or " : ", ";
    words += codecs[i].extension;
  }
  return words;
}

void PrintUsage() {
  std::printf(
      "Velk %.1f - archives, viewing, conversion and printing of graphic files\n"
      "\n"
      "usage: velk                      the interactive screen (memory report first)\n"
      "       velk -nomouse             the interactive screen without the mouse\n"
      "       velk -la ARCHIVE          list an archive's directory\n"
      "       velk -a ARCHIVE FILE...   add files (names or patterns) to an archive\n"
      "       velk -x [-n] ARCHIVE [NAME...]\n"
      "                                 extract all or the named entries here (-n: keep files there)\n"
      "       velk -d ARCHIVE NAME...   delete entries from an archive\n"
      "       velk -t ARCHIVE...        test archives: decode every entry, change nothing\n"
      "       velk -c [-n] PATTERN... TYPE [QUALITY]\n"
      "                                 convert matching files to %s\n"
      "       velk -s PATTERN...        slide show, 5 seconds a picture, a key stops it\n"
      "       velk PATTERN...           view matching files one after another\n"
      "       velk -p FILE [--printer laser|dj500c|epson] [--halftone 0-3] [--dpi N]\n"
      "                    [--size WxH] [--frame N] [--port 1-3]\n"
      "                                 print a picture\n"
      "       velk -h | --help | --version\n"
      "\n"
      "Every mode takes -h (its usage), -q (no progress line) and -- (the end of the options, for a\n"
      "file named -x.gif); -n keeps the files -c or -x would replace. A name means that file (in\n"
      "another case only when one file alone spells it so); a pattern matches in any case. Exit\n"
      "codes: 0 all done, 1 some file failed or a pattern matched nothing, 2 a wrong command line.\n"
      "Each error is one line on standard error naming the file and the problem; it also goes to\n"
      "velk.log in the current directory.\n"
      "\n"
      "Archives chosen on the screen live in %s\n"
      "(VELK_HOME when set; else the program's own folder when it runs from its build tree; else\n"
      "$XDG_DATA_HOME/velk, by default ~/.local/share/velk).\n"
      "Lists of pictures show the highlighted one beside them where the terminal has room and\n"
      "graphics or true colour; F9 in a list turns that off and on, VELK_PREVIEW=0 turns it off.\n"
      "-c, -a and -x work on all cores; VELK_JOBS=N limits them to N.\n"
      "See man velk.\n",
      kVersion, TypeWords().c_str(), szVelkDir);
}

// The line an unknown first option gets on standard error.
constexpr const char* kShortUsage =
    "usage: velk [-nomouse | -la | -a | -x | -d | -t | -c | -s | -p] ...   or   velk [--] PATTERN...\n"
    "       velk -h for the whole usage, velk MODE -h for one mode's\n";

int Help(const Arguments&) {
  SetHomeDirectory(false);  // named, not made
  PrintUsage();
  return kExitDone;
}

int Version(const Arguments&) {
  std::printf("Velk %.1f\n", kVersion);
  return kExitDone;
}

int NoMouse(const Arguments&) {
  iMouse = 0;
  SetHomeDirectory(true);
  return RunInteractive();
}

// The command-line modes, each chosen by its word as the first argument (after a -q, which
// silences the progress line of any mode). Any other first argument is a pattern to view, unless
// it looks like an option.
struct CommandLineMode {
  const char* word;
  int16_t runMode;  // SetRunMode's mode while it runs (the slide show and viewing set theirs themselves)
  bool freshLog;    // velk.log is deleted first: the run's log holds only its own errors
  int (*run)(const Arguments& args);  // `args` begin with the word
};

constexpr CommandLineMode kModes[] = {
    {"-h", 0, false, Help},
    {"--help", 0, false, Help},
    {"--version", 0, false, Version},
    {"-nomouse", 0, false, NoMouse},
    {"-la", 1, false, RunListing},
    {"-a", 1, false, RunArchiveTool},
    {"-x", 1, false, RunArchiveTool},
    {"-d", 1, false, RunArchiveTool},
    {"-t", 1, false, RunTest},
    {"-p", 1, false, RunPrint},
    {"-c", 1, true, RunConversion},
    {"-s", 1, true, RunSlideShow},
};

int ChooseMode(int argc, char** argv) {
  // The usage and the version need no lists; every other run has their room from the start.
  if (argc <= 1 || (std::strcmp(argv[1], "--version") != 0 && std::strcmp(argv[1], "-h") != 0 &&
                    std::strcmp(argv[1], "--help") != 0))
    PrepareLists();
  if (argc <= 1) {
    SetHomeDirectory(true);
    return RunInteractive();
  }
  // Arguments are taken as given: a name means the file of that name.
  Arguments args(argv + 1, argv + argc);
  if (args.size() > 1 && args[0] == "-q") {
    platform::SetProgressQuiet(true);
    args.erase(args.begin());
  }
  for (const CommandLineMode& mode : kModes) {
    if (args[0] != mode.word) continue;
    if (mode.runMode != 0) SetRunMode(mode.runMode);
    if (mode.freshLog) DeleteLog();
    return mode.run(args);
  }
  // "-" alone and "--" are no mode; any other word that begins with '-' is an option nobody knows.
  if (args[0].size() > 1 && args[0][0] == '-' && args[0] != "--") {
    std::fprintf(stderr, "velk: unknown option %s\n%s", platform::TerminalText(args[0]).c_str(), kShortUsage);
    return kExitUsage;
  }
  SetRunMode(1);
  DeleteLog();
  args.insert(args.begin(), "velk");
  return RunViewing(args);
}

}  // namespace

int VelkMain(int argc, char** argv) {
  platform::TreatFileSizeLimitAsFullDisk();
  CompressBuffer = static_cast<uint8_t*>(std::malloc(kBufferSize));
  if (!CompressBuffer) {
    MemoryError();
    return 1;
  }
  // The command-line console: keys from the terminal, output to standard output. The interactive
  // run installs the full-screen terminal in its own start-up.
  platform::InstallConsole(std::make_unique<platform::PlainConsole>());
  if (argc <= 1) MemoryReport();
  platform::ResetTextMode();
  szMark[0] = static_cast<char>(219);
  szMark[1] = 0;
  iMouse = -1;
  SetRunMode(0);
  int code = kExitFailed;
  try {
    code = ChooseMode(argc, argv);
  } catch (const std::bad_alloc&) {
    // Each mode names the file it had no memory for; this is for what no mode caught. The
    // terminal is restored on the way out (platform/signals' exit hook).
    std::fputs("velk: not enough memory; the run ends.\n", stderr);
  }
  std::fflush(stdout);
  std::free(CompressBuffer);
  CompressBuffer = nullptr;
  return code;
}

}  // namespace velk
