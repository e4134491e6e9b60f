/*
 * Parses a mode's arguments with getopt_long into a ModeOptions, stopping at the first problem,
 * and formats usage errors. The scanner keeps its position in process-wide variables, so each call
 * resets them before its loop.
 */
#include "shell/options.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/progress_line.h"

namespace velk {

ModeOptions ReadModeOptions(const Arguments& args, const std::vector<option>& extra, const std::string& flags) {
  ModeOptions result;
  std::vector<option> longOptions = extra;
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({"quiet", no_argument, nullptr, 'q'});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reorders the pointers and wants writable strings, so it works on copies. The
  // mode's word stands where a program name would and is skipped.
  std::vector<std::string> words(args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  opterr = 0;  // the messages are ours
  optind = 0;  // a fresh scan, also when a test reads options twice in one process
  for (;;) {
    int index = -1;
    // The leading ':' makes a missing value come back as ':' instead of '?', which tells the two
    // problems apart.
    const std::string shortOptions = ":hq" + flags;
    int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    if (c == 'h') {
      result.help = true;
    } else if (c == 'q') {
      result.quiet = true;
    } else if (c > 0 && c < 128 && flags.find(static_cast<char>(c)) != std::string::npos) {
      result.flags += static_cast<char>(c);
    } else if (c == '?' || c == ':') {
      // An unknown short option is optopt; a long one, or one without its value, is the word read.
      std::string given =
          c == '?' && optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
      // "--size=3" is reported as "--size".
      if (given.rfind("--", 0) == 0) given = given.substr(0, given.find('='));
      result.problem = c == '?' ? "unknown option " + given : given + " needs a value";
      return result;
    } else {
      // Ids in `extra` must differ from 'h', 'q' and the letters in `flags`, whose branches come
      // first and drop the value.
      result.values.emplace_back(c, optarg ? optarg : "");
    }
  }
  // The scan has moved the operands behind the options, so they start at optind.
  for (int i = optind; i < argc; ++i) result.operands.push_back(argv[i]);
  if (result.quiet) platform::SetProgressQuiet(true);
  return result;
}

int UsageError(const std::string& mode, const std::string& problem, const std::string& usage) {
  const std::string subject = mode.empty() ? "" : mode + ": ";
  std::fprintf(stderr, "velk: %s%s\n%s", subject.c_str(), platform::TerminalText(problem).c_str(), usage.c_str());
  return kExitUsage;
}

}  // namespace velk
