// The bash completion (completion/velk), sourced into a bash whose PATH finds the built velk: what it
// offers for a table of command lines, entries of an archive read with velk -la among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process_util.h"
#include "shell_command.h"

namespace {

using namespace velktest;

// The checkout's completion script (the test data sits in its tests/ folder).
const std::string kScript =
    (std::filesystem::path(VELK_TESTDATA).parent_path().parent_path() / "completion" / "velk").string();
using velk::testing_support::Shell;
using velk::testing_support::ShellQuote;

// The words offered for `words` (the last one being completed), one a line, in `dir`.
std::string Offered(const std::filesystem::path& dir, const std::string& words) {
  const std::string script = "source " + ShellQuote(kScript) +
                             " && COMP_WORDS=(" + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _velk" +
                             " && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  const std::string bin = std::filesystem::path(VELK_BINARY).parent_path().string();
  return Shell("cd " + ShellQuote(dir.string()) + " && PATH=" + ShellQuote(bin) + ":$PATH bash -c " +
               ShellQuote(script) + " 2>&1");
}

TEST(Completion, IsRegisteredForVelk) {
  std::string out = Shell("bash -c " + ShellQuote("source " + ShellQuote(kScript) + " && complete -p velk"));
  EXPECT_EQ(out, "complete -F _velk velk\n");
}

TEST(Completion, ModesArchivesEntriesPicturesAndWords) {
  TempDir dir;
  for (const char* name : {"b.gif", "a.gif", "PHOTO.JPG", "notes.txt", "-x.gif"}) WriteWhole(dir / name, name);
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-a", "pics.vlk", "a.gif", "b.gif", "photo.jpg", "--", "-x.gif"}, dir.path())
                .exitCode,
            0);
  WriteWhole(dir / "broken.vlk", std::string("Velk1.1\0\x09", 9));  // says 9 entries, holds none

  struct Case {
    const char* words;
    const char* offered;
  } cases[] = {
      {"velk -x pics.vlk ''", "a.gif\nb.gif\nphoto.jpg\n"},  // -x.gif would be taken for an option
      {"velk -x pics.vlk -- ''", "-x.gif\na.gif\nb.gif\nphoto.jpg\n"},
      {"velk -d -q pics.vlk b", "b.gif\n"},
      {"velk -x broken.vlk ''", "\n"},
      {"velk -x ''", "broken.vlk\npics.vlk\nsub\n"},
      {"velk -t p", "pics.vlk\n"},
      {"velk -a pics.vlk ''", "PHOTO.JPG\na.gif\nb.gif\nsub\n"},
      {"velk -c a.gif ''", "-x.gif\nPHOTO.JPG\na.gif\nb.gif\nbmp\ngif\njpg\npcx\nsub\ntga\ntif\n"},
      {"velk -p a.gif --printer ''", "dj500c\nepson\nlaser\n"},
      {"velk -p a.gif --h", "--halftone\n--help\n"},
      {"velk -l", "-la\n"},
      {"velk -q -c a.gif j", "jpg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Offered(dir.path(), c.words), c.offered);
  }
  // Reading a bad archive's entries leaves no velk.log behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "velk.log"));
}

}  // namespace
