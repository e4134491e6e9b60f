// The archive listing mode, run as a user runs it: the built program, its output bytes, its exit
// code and its error log.
#include <gtest/gtest.h>

#include <regex>

#include "archive_test_util.h"
#include "process_util.h"

using namespace velktest;

namespace {

// Every test here writes its files into a scratch directory, runs the built program there and then
// looks at what came out: the exit code, standard output, standard error and, for the listings,
// the log file. Velk() makes that one directory both the working directory and VELK_HOME, so
// relative archive names and velk.log resolve inside it and tests can't see each other's files.
// The order matters: archives and any earlier log must be written before the run, as the program
// reads them once and ends.
RunResult Velk(const std::vector<std::string>& args, const TempDir& dir) {
  return Run(VELK_BINARY, args, dir.path(), {"VELK_HOME=" + dir.path().string()});
}

}  // namespace

TEST(ListingMode, ThreeEntriesByteForByte) {
  TempDir dir;
  WriteWhole(dir / "pics.vlk",
             MakeArchive({{"zeta.gif", std::string(400, 'z'), 1000, "sunset"},
                          {"abcdefgh.tif", std::string(1200, 't'), 1000, "12345678901234567890"},
                          {"a.pcx", std::string(12345, 'p'), 1234567, ""}}));
  // A name in another case finds the one file that spells it so.
  RunResult r = Velk({"-la", "PICS.VLK"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected =
      "  Filename       Old Size        New Size(%)      Description\n"
      "============     ========     ===============  ====================\n"
      "       a.pcx    1,234,567       12,345( 99.0)                      \n"
      "abcdefgh.tif        1,000        1,000(  0.0)  12345678901234567890\n"
      "    zeta.gif        1,000          400( 60.0)  sunset              \n"
      "               ----------   -----------------\n"
      "                1,236,567       13,945( 98.9)\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "velk.log"));
}

TEST(ListingMode, EmptyArchiveAndEmptyFilesSaveNothing) {
  TempDir dir;
  WriteWhole(dir / "e.vlk", MakeArchive({{"empty.gif", "", 0, ""}}));
  RunResult r = Velk({"-la", "e.vlk"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("   empty.gif            0            0(  0.0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("                        0            0(  0.0)\n"), std::string::npos) << r.out;
}

TEST(ListingMode, ControlBytesInNamesAreShownAsGlyphs) {
  TempDir dir;
  WriteWhole(dir / "evil.vlk", MakeArchive({{"\x1b[2J.gif", "x", -1, "\x1b]0;pwned\x07"}}));
  RunResult r = Velk({"-la", "evil.vlk"}, dir);
  EXPECT_EQ(r.exitCode, 0);
  // Sent raw, the name's sequence would clear the reader's terminal and the description's would
  // set its window title.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_NE(r.out.find("\xe2\x86\x90[2J.gif"), std::string::npos);  // ESC as its glyph, ←
}

TEST(ListingMode, FailuresExitOneAndAppendToTheLog) {
  TempDir dir;
  WriteWhole(dir / "velk.log", "earlier record\n");
  WriteWhole(dir / "bad.vlk", "velk1.1\0\0");
  std::filesystem::create_directory(dir / "sub.vlk");
  WriteWhole(dir / "Two.vlk", std::string("Velk1.1\0\0", 9));
  WriteWhole(dir / "TWO.vlk", std::string("Velk1.1\0\0", 9));
  const struct {
    std::vector<std::string> args;
    std::string record;
  } cases[] = {
      {{"-la", "bad.vlk"}, "bad.vlk is an invalid Velk archive"},
      {{"-la", "missing.vlk"}, "Can't open missing.vlk."},
      {{"-la", "sub.vlk"}, "sub.vlk is a folder."},
      {{"-la", "two.vlk"}, "Can't open two.vlk: TWO.vlk and Two.vlk differ from it only in case."},
  };
  std::string log = "earlier record\n";
  for (const auto& c : cases) {
    RunResult r = Velk(c.args, dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");  // no table, and no screen clearing into a file
    EXPECT_EQ(r.err, "velk: " + c.record + "\n");
    log += c.record + "\n";
    EXPECT_EQ(ReadWhole(dir / "velk.log"), log);  // appended, never started afresh
  }
  // A wrong command line is no file's failure: the usage, exit code 2, nothing logged.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-la"}, {"-la", "a.vlk", "b.vlk"}, {"-la", "Two.vlk", "-nomouse"}, {"-LA", "Two.vlk"}}) {
    RunResult r = Velk(args, dir);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: velk"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadWhole(dir / "velk.log"), log);
}

TEST(CommandLine, HelpVersionAndNoMouseOnlyFirst) {
  TempDir dir;
  RunResult v = Velk({"--version"}, dir);
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "Velk 1.1\n");
  RunResult h = Velk({"--help"}, dir);
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.out.find("velk -la ARCHIVE"), std::string::npos);
  EXPECT_EQ(Velk({"-la", "-h"}, dir).out, "usage: velk -la ARCHIVE\n");
}

TEST(StartUp, MemoryReportOnlyWithoutArguments) {
  TempDir dir;
  RunResult r = Velk({}, dir);
  // Four figures grouped by threes from the right (a billion and more as 2,147,483,647, not
  // 2147,483,647), blanks in front to 11 columns, each line ending in "\n\r", then the prompt.
  const char* pattern =
      "Conventional memory available: (?= {0,10}[0-9])[ ]*[0-9]{1,3}(,[0-9]{3})* bytes\n\r"
      "    Expanded memory available:           0 bytes\n\r"
      "    Extended memory available: (?= {0,10}[0-9])[ ]*[0-9]{1,3}(,[0-9]{3})* bytes\n\r"
      "     Virtual memory available: (?= {0,10}[0-9])[ ]*[0-9]{1,3}(,[0-9]{3})* bytes\n\r"
      "\nHit any key to continue.\n\r";
  EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("^") + pattern))) << r.out;
  RunResult withArgument = Velk({"-la", "none.vlk"}, dir);
  EXPECT_EQ(withArgument.out.find("memory available"), std::string::npos);
}
