// velk -t, run as the built program: a sound archive passes and is left as it was; damaged entries
// are named one by one and the test goes on; a directory that breaks is named where it breaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_store_util.h"
#include "process_util.h"
#include "shell_command.h"

namespace {

using namespace velktest;
using velk::testing_support::Shell;
using velk::testing_support::ShellQuote;

// Cuts the text at each newline and drops the newlines. A closing newline adds no empty last line,
// because start then equals the size and the loop ends: "a\nb\n" and "a\nb" both give two lines.
// Empty text gives none, while an empty line in the middle is kept, so line counts stay exact.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Takes the full paths of files and folders at any depth. They are sorted because directory
// iteration has no fixed order, and two listings of an unchanged tree must compare equal.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own fixture object, so its own folder filled anew by SetUp; what one test
// does to its archives cannot reach another.
class TestMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell appends the exit status to the text, with standard error joined in, so one string
    // both decides the check below and explains a failure.
    std::string out = Shell("cd " + ShellQuote(dir_.path().string()) + " && " + ShellQuote(VELK_TOOL_velkdemo) +
                            " pictures . 2>&1; echo \"exit $?\"");
    ASSERT_NE(out.find("exit 0"), std::string::npos) << out;
    // These bytes are the payload of the handmade archives, and the expected texts spell out their
    // size, 58,788, and the picture's 320x240 at 8 bits. A change in what the demo tool draws
    // means changing those texts too.
    gif_ = ReadWhole(dir_ / "pictures" / "plasma.gif");
    ASSERT_FALSE(gif_.empty());
  }
  // Runs in the temporary folder, so archives go by bare names and the expected messages can be
  // written out without a path that differs from run to run.
  RunResult Velk(const std::vector<std::string>& args) { return velktest::Run(VELK_BINARY, args, dir_.path()); }

  TempDir dir_;
  std::string gif_;
};

TEST_F(TestMode, ASoundArchivePassesAndStaysAsItWas) {
  std::vector<std::string> add = {"-a", "all.vlk"};
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "pictures"))
    add.push_back("pictures/" + e.path().filename().string());
  ASSERT_EQ(Velk(add).exitCode, 0);
  // Both snapshots come after -a has finished, so a difference found at the end can only come from
  // -t.
  const std::string before = ReadWhole(dir_ / "all.vlk");
  const std::vector<std::string> files = Listing(dir_.path());

  RunResult r = Velk({"-t", "all.vlk", "demo.vlk"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  // Takes off the two leading arguments, "-a" and the archive's name.
  const size_t pictures = add.size() - 2;
  ASSERT_EQ(lines.size(), pictures + 1 + 5);  // all.vlk's entries and summary, demo.vlk's 4 and summary
  // A line is two spaces, the name padded to 12 columns, then the verdict, which puts "  ok  " at
  // offset 2 + 12 = 14. A picture name longer than 12 characters would shift it.
  for (size_t i = 0; i < pictures; ++i) EXPECT_EQ(lines[i].substr(14, 6), "  ok  ") << lines[i];
  EXPECT_EQ(lines[pictures], "all.vlk: " + std::to_string(pictures) + " entries tested, all sound (archive format 1.1, which keeps no checksums)");
  EXPECT_EQ(lines.back(), "demo.vlk: 4 entries tested, all sound (archive format 1.1, which keeps no checksums)");
  EXPECT_NE(r.out.find("  plasma.gif    ok  58,788 bytes, 320x240, 8 bits\n"), std::string::npos) << r.out;

  EXPECT_EQ(ReadWhole(dir_ / "all.vlk"), before);
  EXPECT_EQ(Listing(dir_.path()), files);  // no file made, not even velk.log
}

// Every way an entry can be unsound, between sound ones; a name with control bytes (which -x refuses)
// is shown as glyphs. Sound stored bytes that are no picture, and an empty entry, are sound: -x
// gives them back as they were. A second entry of a name (in any case) is not: -x refuses it.
TEST_F(TestMode, EachEntryIsJudgedOnItsOwn) {
  // The third field is the size the directory claims. It matches the 23 bytes of b.gif's text, but
  // is one more than c.gif's data decodes to, 58,789 against 58,788. The fourth name is a terminal
  // sequence that sets the window title; its hex escapes end properly because neither "]" nor "."
  // is a hex digit.
  WriteWhole(dir_ / "x.vlk",
             MakeArchive({{"a.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"b.gif", RawStream("plain words, no picture", 60000), 23, ""},
                          {"c.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size() + 1), ""},
                          {"\x1b]2;x\x07.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"../e.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"f.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"g.gif", "", 0, ""},
                          {"F.GIF", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"h.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""},
                          {"h.gif", RawStream(gif_, 60000), static_cast<int32_t>(gif_.size()), ""}}));
  RunResult r = Velk({"-t", "x.vlk"});
  EXPECT_EQ(r.exitCode, 1);
  // Padding counts characters shown, not bytes: the name with glyphs is 10 characters wide and
  // gets the same 12 columns as the others, though each glyph takes three bytes in UTF-8.
  EXPECT_EQ(r.out,
            "  a.gif         ok  58,788 bytes, 320x240, 8 bits\n"
            "  b.gif         ok  23 bytes, not a picture with a GIF header\n"
            "  c.gif         BAD: its stored data does not decode to its 58,789 bytes\n"
            "  ←]2;x•.gif    BAD: its name has a control character, so it cannot be extracted\n"
            "  ../e.gif      BAD: its name is not a plain file name, so it cannot be extracted\n"
            "  f.gif         BAD: it has the same name as an entry before it, so it cannot be extracted\n"
            "  g.gif         ok  0 bytes, not a picture with a GIF header\n"
            "  F.GIF         ok  58,788 bytes, 320x240, 8 bits\n"
            "  h.gif         ok  58,788 bytes, 320x240, 8 bits\n"
            "  h.gif         BAD: it has the same name as an entry before it, so it cannot be extracted\n"
            "x.vlk: 5 of 10 entries are damaged (archive format 1.1, which keeps no checksums)\n");
  // Standard error repeats the five BAD entries in table order, each with program and archive in
  // front, so they make sense without the table.
  EXPECT_EQ(r.err,
            "velk: x.vlk: c.gif: its stored data does not decode to its 58,789 bytes\n"
            "velk: x.vlk: ←]2;x•.gif: its name has a control character, so it cannot be extracted\n"
            "velk: x.vlk: ../e.gif: its name is not a plain file name, so it cannot be extracted\n"
            "velk: x.vlk: f.gif: it has the same name as an entry before it, so it cannot be extracted\n"
            "velk: x.vlk: h.gif: it has the same name as an entry before it, so it cannot be extracted\n");
  // The raw escape byte must not get through, or listing the archive would let an entry's name
  // drive the terminal.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  // -x agrees: what -t calls sound comes out, byte for byte; what it does not stays in.
  std::filesystem::create_directory(dir_ / "out");
  // Extracts into a folder of its own, so the files found there can only have come from this run.
  RunResult x = velktest::Run(VELK_BINARY, {"-x", "../x.vlk"}, dir_ / "out");
  EXPECT_EQ(x.exitCode, 1);
  EXPECT_EQ(ReadWhole(dir_ / "out" / "b.gif"), "plain words, no picture");
  EXPECT_EQ(ReadWhole(dir_ / "out" / "g.gif"), "");
  EXPECT_EQ(ReadWhole(dir_ / "out" / "F.GIF"), gif_);
  EXPECT_EQ(ReadWhole(dir_ / "out" / "h.gif"), gif_);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "f.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "c.gif"));
  EXPECT_NE(x.err.find("f.gif has the same name as an entry before it; it was not extracted."), std::string::npos)
      << x.err;
  EXPECT_NE(x.err.find("h.gif has the same name as an entry before it; it was not extracted."), std::string::npos)
      << x.err;
}

TEST_F(TestMode, ABrokenDirectoryIsNamedWhereItBreaks) {
  const int32_t n = static_cast<int32_t>(gif_.size());
  // Three entries of equal size, so half of the bytes is about one and a half entries: the cut
  // falls inside b.gif's data. That leaves a.gif sound and c.gif out of reach, and both b.gif and
  // c.gif count as damaged, 2 of 3.
  const std::string whole = MakeArchive({{"a.gif", RawStream(gif_, 60000), n, ""},
                                         {"b.gif", RawStream(gif_, 60000), n, ""},
                                         {"c.gif", RawStream(gif_, 60000), n, ""}});
  // An entry whose header cannot be read has no name to show and goes by its number, as "entry 2"
  // does when the count says 3 but one entry is there. Entries out of reach are counted in the
  // table and summary, but get no line on standard error.
  struct Case {
    const char* what;
    std::string bytes;
    std::string out;
    std::string err;
  } cases[] = {
      {"cut inside b.gif's data", whole.substr(0, whole.size() / 2),
       "  a.gif         ok  58,788 bytes, 320x240, 8 bits\n"
       "  b.gif         BAD: its stored data (58,791 bytes) runs past the end of the archive\n"
       "  1 entry after it cannot be reached\n"
       "x.vlk: 2 of 3 entries are damaged (archive format 1.1, which keeps no checksums)\n",
       "velk: x.vlk: b.gif: its stored data (58,791 bytes) runs past the end of the archive\n"},
      {"a count larger than the entries", MakeArchive({{"a.gif", RawStream(gif_, 60000), n, ""}}, "Velk1.1", 3),
       "  a.gif         ok  58,788 bytes, 320x240, 8 bits\n"
       "  entry 2       BAD: the directory ends inside this entry's header\n"
       "  1 entry after it cannot be reached\n"
       "x.vlk: 2 of 3 entries are damaged (archive format 1.1, which keeps no checksums)\n",
       "velk: x.vlk: entry 2: the directory ends inside this entry's header\n"},
      {"no archive", "just some text", "", "velk: x.vlk is an invalid Velk archive\n"},
      {"an empty archive", MakeArchive({}), "x.vlk: 0 entries tested, all sound (archive format 1.1, which keeps no checksums)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWhole(dir_ / "x.vlk", c.bytes);
    RunResult r = Velk({"-t", "x.vlk"});
    // The exit code follows from the err text, so a new case that should fail must fill in err. An
    // archive without entries passes with 0.
    EXPECT_EQ(r.exitCode, c.err.empty() ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Damaged input too must be left byte for byte as it was; -t repairs nothing.
    EXPECT_EQ(ReadWhole(dir_ / "x.vlk"), c.bytes);
  }
  RunResult missing = Velk({"-t", "missing.vlk"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "velk: Can't open missing.vlk.\n");
}

}  // namespace
