// Names come from the directory: in the command-line modes their control bytes must never reach the
// terminal, also in the announcement of each picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "process_util.h"

using namespace velktest;

TEST(ShowFileNames, AnnouncementShowsControlBytesAsGlyphs) {
  TempDir dir;
  const std::string name = "a\x1b[31mred.bmp";
  std::filesystem::copy_file(std::string(VELK_TESTDATA) + "/bmpsuite/g/pal8.bmp", dir / name);
  RunResult r = velktest::Run(VELK_BINARY, {"-c", "*.bmp", "gif"}, dir.path(), {"VELK_HOME=" + dir.path().string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Loading a"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "a\x1b[31mred.gif"));
}
