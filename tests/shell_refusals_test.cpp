// What the command line says when it refuses: velk -p names what is wrong with its options (an
// option it does not know is called unknown, also as the last argument; a frame out of range is not
// called negative), and the interactive screen without a terminal says so once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_util.h"

namespace velk {
namespace {

TEST(CommandLineRefusals, PrintUsageUsageMessagesNameTheProblem) {
  velktest::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-p", "a.bmp", "--colour"}, "velk: -p: unknown option --colour\n"},
      {{"-p", "a.bmp", "--colour", "1"}, "velk: -p: unknown option --colour\n"},
      {{"-p", "a.bmp", "--colour=1"}, "velk: -p: unknown option --colour\n"},
      {{"-p", "a.bmp", "--frame"}, "velk: -p: --frame needs a value\n"},
      {{"-p", "a.bmp", "--frame", "99999"}, "velk: -p: --frame takes a number of dots from 0 to 32767\n"},
  };
  for (const Case& c : cases) {
    velktest::RunResult r = velktest::Run(VELK_BINARY, c.args, dir.path(), {"VELK_LPT1=out.prn"});
    EXPECT_EQ(r.exitCode, 2) << c.args.back();
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message) << c.args.back();
    EXPECT_NE(r.err.find("usage: velk -p FILE"), std::string::npos);
  }
}

TEST(CommandLineRefusals, InteractiveScreenWithoutATerminal) {
  velktest::TempDir dir;
  velktest::RunResult r = velktest::Run(VELK_BINARY, {"-nomouse"}, dir.path(), {"TERM=xterm-256color"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "velk: the interactive screen can't start: standard input and standard output must both be a "
            "terminal\n");
}

// -c takes several patterns before the type, as the README says.
TEST(CommandLineRefusals, HelpNamesSeveralPatternsForConversion) {
  velktest::TempDir dir;
  velktest::RunResult r = velktest::Run(VELK_BINARY, {"--help"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("velk -c [-n] PATTERN... TYPE [QUALITY]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velk
