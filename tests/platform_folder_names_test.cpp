// The names of a folder are read once and kept: what this program makes, renames or removes there
// is seen at once, and so is what another program does (the folder's time changes).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/folder_names.h"
#include "process_util.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Moves the folder's modification time away from now, as a change made earlier by anyone would.
void AgeFolder(const fs::path& dir, long seconds) {
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  utimbuf times{st.st_atime, st.st_mtime - seconds};
  ASSERT_EQ(utime(dir.c_str(), &times), 0);
}

TEST(FolderNames, OwnAndOthersChangesAreSeen) {
  velktest::TempDir dir;
  const std::string root = dir.path().string();
  std::ofstream(dir / "Photo.GIF") << "x";
  EXPECT_EQ(platform::ResolvePath(root + "/photo.gif"), root + "/Photo.GIF");  // read and kept
  EXPECT_EQ(platform::ResolvePath(root + "/new.tga"), root + "/new.tga");

  // This program's own files: made, renamed, removed.
  int handle = CreateFile((root + "/Made.TGA").c_str());
  ASSERT_GE(handle, 0);
  CloseFile(handle);
  EXPECT_EQ(platform::ResolvePath(root + "/made.tga"), root + "/Made.TGA");
  ASSERT_TRUE(RenameFile((root + "/made.tga").c_str(), (root + "/Moved.TGA").c_str()));
  EXPECT_EQ(platform::ResolvePath(root + "/MOVED.tga"), root + "/Moved.TGA");
  EXPECT_EQ(platform::ResolvePath(root + "/made.tga"), root + "/made.tga");  // gone: as given
  ASSERT_TRUE(DeleteFile((root + "/moved.tga").c_str()));
  EXPECT_EQ(platform::ResolvePath(root + "/moved.tga"), root + "/moved.tga");

  // Another program's: a new spelling appears, and the kept one goes away.
  std::ofstream(dir / "Other.PCX") << "y";
  fs::remove(dir / "Photo.GIF");
  AgeFolder(dir.path(), 5);  // a different time even where the clock is coarse
  EXPECT_EQ(platform::ResolvePath(root + "/other.pcx"), root + "/Other.PCX");
  EXPECT_EQ(platform::ResolvePath(root + "/photo.gif"), root + "/photo.gif");

  // Two spellings: neither is guessed.
  std::ofstream(dir / "twin.bmp") << "1";
  std::ofstream(dir / "TWIN.bmp") << "2";
  AgeFolder(dir.path(), 10);
  EXPECT_EQ(platform::NamesLike(root, "Twin.BMP").size(), 2u);
  EXPECT_EQ(platform::ResolvePath(root + "/Twin.BMP"), root + "/Twin.BMP");
  EXPECT_TRUE(platform::NamesLike(root + "/missing", "x").empty());
}

}  // namespace
}  // namespace velk
