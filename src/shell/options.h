// Options of the modes Velk adds to the command line (-a, -x, -d, -t, -p), read with getopt_long:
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
  std::vector<std::pair<int, std::string>> values;  // the mode's own long options, (id, value), in order
  Arguments operands;
  std::string problem;  // not empty when the command line is wrong
};

// Reads `args` (the mode first, as the program's arguments give it). `extra` lists the mode's own
// long options, each with a required value; -h/--help and -q/--quiet are always known.
ModeOptions ReadModeOptions(const Arguments& args, const std::vector<option>& extra = {});

// Writes "velk: MODE: problem" and `usage` to standard error; returns kExitUsage.
int UsageError(const std::string& mode, const std::string& problem, const std::string& usage);

}  // namespace velk
