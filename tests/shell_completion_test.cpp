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

const char* const kBashCompletion = "/usr/share/bash-completion/bash_completion";

// The words offered for `words` (bash array syntax; each element a word as bash splits the line,
// quotes kept; the last one being completed), one a line, in `dir`, with bash-completion loaded
// as an interactive shell has it (or, with `withBashCompletion` false, without it).
std::string Offered(const std::filesystem::path& dir, const std::string& words, bool withBashCompletion = true) {
  const std::string load = withBashCompletion ? "source " + ShellQuote(kBashCompletion) + " && " : "";
  const std::string script = load + "source " + ShellQuote(kScript) + " && COMP_WORDS=(" + words +
                             ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && COMP_LINE=\"${COMP_WORDS[*]}\"" +
                             " && COMP_POINT=${#COMP_LINE} && _velk; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  const std::string bin = std::filesystem::path(VELK_BINARY).parent_path().string();
  return Shell("cd " + ShellQuote(dir.string()) + " && HOME=" + ShellQuote(dir.string()) + " PATH=" +
               ShellQuote(bin) + ":$PATH bash -c " + ShellQuote(script) + " 2>&1");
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
      {"velk -x pics.vlk ''", "PHOTO.JPG\na.gif\nb.gif\n"},  // -x.gif would be taken for an option
      {"velk -x pics.vlk -- ''", "-x.gif\nPHOTO.JPG\na.gif\nb.gif\n"},
      {"velk -d -q pics.vlk b", "b.gif\n"},
      {"velk -x broken.vlk ''", "\n"},
      {"velk -x ''", "broken.vlk\npics.vlk\nsub\n"},
      {"velk -t p", "pics.vlk\n"},
      {"velk -a pics.vlk ''", "PHOTO.JPG\na.gif\nb.gif\nsub\n"},
      {"velk -c a.gif ''", "-x.gif\nPHOTO.JPG\na.gif\nb.gif\nbmp\ngif\njpg\npcx\npng\nsub\ntga\ntif\nwebp\n"},
      {"velk -p a.gif --printer ''", "dj500c\nepson\nlaser\n"},
      {"velk -p a.gif --h", "--halftone\n--help\n"},
      {"velk -l", "-la\n"},
      {"velk -a --f", "--format=1.1\n--format=2\n"},
      {"velk -x -", "--\n--help\n--quiet\n-h\n-n\n-q\n"},
      {"velk -c -", "--\n--help\n--quiet\n-h\n-n\n-q\n"},
      {"velk -q -c a.gif j", "jpg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Offered(dir.path(), c.words), c.offered);
  }
  // Reading a bad archive's entries leaves no velk.log behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "velk.log"));
}

// Words as a user types them: quoted, escaped, with "~", partial in quotes; names with spaces and
// UTF-8; after a redirection any file but an archive.
TEST(Completion, QuotedEscapedAndTildeWordsAndRedirections) {
  if (!std::filesystem::exists(kBashCompletion)) GTEST_SKIP() << kBashCompletion << " is not installed";
  TempDir dir;
  for (const char* name : {"My Pic.gif", "it's.jpg", "café.Gif", "notes.txt", "b.gif"}) WriteWhole(dir / name, name);
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-a", "-q", "pics.vlk", "b.gif"}, dir.path()).exitCode, 0);
  std::filesystem::copy_file(dir / "pics.vlk", dir / "My Pics.vlk");
  // An archive whose entries have spaces and UTF-8 in their names (so a wider name column).
  std::filesystem::copy_file(dir / "b.gif", dir / "my holiday.gif");
  std::filesystem::copy_file(dir / "b.gif", dir / "café.gif");
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-a", "-q", "long.vlk", "my holiday.gif", "café.gif"}, dir.path()).exitCode, 0);

  struct Case {
    const char* words;
    const char* offered;
  } cases[] = {
      {"velk -x 'My\\ Pics.vlk' ''", "b.gif\n"},
      {"velk -d '\"My Pics.vlk\"' b", "b.gif\n"},
      {"velk -x \"'My Pics.vlk'\" ''", "b.gif\n"},
      {"velk -x '~/pics.vlk' ''", "b.gif\n"},
      {"velk -a pics.vlk '\"My P'", "My Pic.gif\n"},
      {"velk -a pics.vlk \"it\\\\'\"", "it's.jpg\n"},
      {"velk -c caf", "café.Gif\ncafé.gif\n"},
      {"velk -x long.vlk ''", "café.gif\nmy holiday.gif\n"},
      {"velk -d long.vlk '\"my h'", "my holiday.gif\n"},
      {"velk -la pics.vlk '>' ''", "My Pic.gif\nb.gif\ncafé.Gif\ncafé.gif\nit's.jpg\nmy holiday.gif\nnotes.txt\n"},
      {"velk -la pics.vlk '>n'", "notes.txt\n"},
      {"velk -la 'My\\ P'", "My Pics.vlk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Offered(dir.path(), c.words), c.offered);
  }
  // Without bash-completion the words are taken as bash split them.
  EXPECT_EQ(Offered(dir.path(), "velk -x pics.vlk ''", false), "b.gif\n");
  // A word is never run: a command substitution in it is only text.
  EXPECT_EQ(Offered(dir.path(), "velk -x '$(touch ran)' ''"), "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

}  // namespace
