// Options of every command-line mode (-la, -a, -x, -d, -t, -c, -s, -p, viewing), read with getopt_long:
// options and operands may mix, "--" ends the options (so a file may be called "-x.gif"), -h is
// --help and -q silences the progress line. A usage error is one line naming the problem, then
// the mode's usage, on standard error, and exit code 2.
#pragma once

#include <getopt.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/modes.h"

namespace velk {

constexpr int kExitDone = 0;      // every file succeeded
constexpr int kExitFailed = 1;    // some file failed
constexpr int kExitUsage = 2;     // the command line was wrong

struct ModeOptions {
  bool help = false;
  bool quiet = false;
  std::string flags;  // the mode's own one-letter options given (of `flags` below), in order
  std::vector<std::pair<int, std::string>> values;  // the mode's own long options, (id, value), in order
  Arguments operands;
  std::string problem;  // not empty when the command line is wrong
};

// Reads `args` (the mode first, as the program's arguments give it). `extra` lists the mode's own
// long options, each with a required value; `flags` its own one-letter options without a value
// ("n"); -h/--help and -q/--quiet are always known.
ModeOptions ReadModeOptions(const Arguments& args, const std::vector<option>& extra = {},
                            const std::string& flags = "");

// Writes "velk: MODE: problem" ("velk: problem" without a mode) and `usage` to standard error;
// returns kExitUsage.
int UsageError(const std::string& mode, const std::string& problem, const std::string& usage);

}  // namespace velk
