// Paths are found whatever their case, also where two directories differ only in case: the
// spelling that leads to an existing file wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "process_util.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(ResolvePathCase, TheSpellingThatLeadsToTheFileWins) {
  velktest::TempDir dir;
  const std::string root = dir.path().string();
  fs::create_directories(dir / "pics");      // the exact lower-case spelling, but empty
  fs::create_directories(dir / "PICS/Old");  // the one that holds the file
  std::ofstream(dir / "PICS/Old/Cat.GIF") << "x";
  fs::create_directories(dir / "one/Two");
  std::ofstream(dir / "one/Two/b.gif") << "y";

  struct Case {
    std::string asked, found;
  } cases[] = {
      {root + "/pics/old/cat.gif", root + "/PICS/Old/Cat.GIF"},   // through the empty "pics"
      {root + "/PICS/OLD/CAT.GIF", root + "/PICS/Old/Cat.GIF"},
      {root + "/ONE/two/B.GIF", root + "/one/Two/b.gif"},
      {root + "/pics", root + "/pics"},                           // what exists as given stays
      {root + "/pics/new.gif", root + "/pics/new.gif"},           // a file to be made: as given
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.asked), c.found) << c.asked;
  EXPECT_TRUE(FileExists((root + "/pics/old/cat.gif").c_str()));

  // The command line takes its arguments in lower case: the listing still finds the archive.
  fs::create_directories(dir / "Arch");
  fs::create_directories(dir / "arch");
  velktest::WriteWhole(dir / "Arch/Z.vlk", std::string("Velk1.1\0\0", 9));
  velktest::RunResult r = velktest::Run(VELK_BINARY, {"-la", root + "/Arch/Z.vlk"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace velk
