#include "ui/reporter.h"
#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kit/codec_table.h"
#include "kit/image.h"
#include "lists/records.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/plain_console.h"
#include "platform/progress_line.h"
#include "platform/terminal_io.h"
#include "shell/modes.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

void MemoryError() {
  std::fputs("You don't have enough conventional RAM available to run Velk.\n", stderr);
  std::fputs("You need at least 278K free.\n", stderr);
}

// A product of a kit figure and its unit, as a signed 32-bit value; negative amounts show as 0.
int32_t Bytes(int64_t amount, int64_t unit) {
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

void SetHomeDirectory() {
  std::string home = platform::HomeDir();
  std::snprintf(szVelkDir, sizeof szVelkDir, "%s", home.c_str());
}

// "bmp, gif, ... or tif": the extensions of the codec table.
std::string TypeWords() {
  std::string words;
  auto codecs = kit::Codecs();
  for (size_t i = 0; i < codecs.size(); ++i) {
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
      "       velk -x ARCHIVE [NAME...] extract all or the named entries here\n"
      "       velk -d ARCHIVE NAME...   delete entries from an archive\n"
      "       velk -t ARCHIVE...        test archives: decode every entry, change nothing\n"
      "       velk -c PATTERN... TYPE [QUALITY]\n"
      "                                 convert matching files to %s\n"
      "       velk -s PATTERN...        slide show, 5 seconds a picture, a key stops it\n"
      "       velk PATTERN...           view matching files one after another\n"
      "       velk -p FILE [--printer laser|dj500c|epson] [--halftone 0-3] [--dpi N]\n"
      "                    [--size WxH] [--frame N] [--port 1-3]\n"
      "                                 print a picture\n"
      "       velk -h | --help | --version\n"
      "\n"
      "-a, -x, -d, -t and -p take -h (their usage), -q (no progress line) and -- (the end of the\n"
      "options, for a file named -x.gif); velk -q -c ... silences the progress line of -c. Exit\n"
      "codes: 0 all done, 1 some file failed, 2 a wrong command line. Errors of the command-line\n"
      "modes also go to velk.log in the current directory.\n"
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

int ChooseMode(int argc, char** argv) {
  if (argc <= 1) return RunInteractive();
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    for (char& c : a)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    args.push_back(a);
  }
  // "-q" before the mode silences the progress line of any mode, -c included.
  if (args.size() > 1 && args[0] == "-q") {
    platform::SetProgressQuiet(true);
    args.erase(args.begin());
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    PrintUsage();
    return 0;
  }
  if (first == "--version") {
    std::printf("Velk %.1f\n", kVersion);
    return 0;
  }
  if (first == "-nomouse") {
    iMouse = 0;
    return RunInteractive();
  }
  if (first == "-la") {
    SetRunMode(1);
    return RunListing(args);
  }
  if (first == "-a" || first == "-x" || first == "-d") {
    SetRunMode(1);
    return RunArchiveTool(args);
  }
  if (first == "-t") {
    SetRunMode(1);
    return RunTest(args);
  }
  if (first == "-p") {
    SetRunMode(1);
    return RunPrint(args);
  }
  SetRunMode(1);
  DeleteLog();
  if (first == "-c") return RunConversion(args);
  if (first == "-s") return RunSlideShow(args);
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
  SetHomeDirectory();
  iMouse = -1;
  SetRunMode(0);
  int code = ChooseMode(argc, argv);
  std::fflush(stdout);
  std::free(CompressBuffer);
  CompressBuffer = nullptr;
  return code;
}

}  // namespace velk
