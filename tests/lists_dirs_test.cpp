// The directory and drive chooser (F1) and the drives behind it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lists/collect.h"
#include "lists/dirlist.h"
#include "lists/names.h"
#include "lists/picker.h"
#include "lists_support.h"
#include "platform/drives.h"
#include "shell/mainscreen.h"
#include "ui/keys.h"

namespace velk {
namespace {

using testing::Attr;

class DirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console = &testing::InstallTestConsole();
    console->snapshot = true;
    testing::ResetGlobals(0);
    tree.Dir("c/pics/old/deep");
    tree.Dir("c/pics/new");
    tree.Dir("c/pics/.hidden");
    tree.File("c/pics/photo.gif");
    tree.Dir("d/x");
    tree.Dir("e");
    drives = std::make_unique<testing::ScopedEnv>(
        "VELK_DRIVES", "C=" + tree.Path("c") + ";D=" + tree.Path("d") + ";e=" + tree.Path("e"));
    std::filesystem::current_path(tree.Path("c/pics"));
    platform::LoadDrives();
    iLastDrive = static_cast<int16_t>(ProbeLastDrive());
  }
  // The test's drives name its own tree: the next test reads the list again.
  void TearDown() override { platform::ForgetDrives(); }
  // The names in the window of shot k (column 35, up to 13 characters).
  std::vector<std::string> Window(size_t k) {
    std::vector<std::string> names;
    for (int row = 8; row <= 12; ++row) {
      std::string s = console->shots.at(k).RowText(row).substr(34, 13);
      s.erase(s.find_last_not_of(' ') + 1);
      names.push_back(s);
    }
    return names;
  }
  std::string Names() {
    std::string s;
    for (int i = 0; i < iNumberOfGraphicFiles; ++i) s += std::string(GraphicFiles[i].szName) + " ";
    return s;
  }
  testing::TestConsole* console = nullptr;
  testing::TempTree tree;
  std::unique_ptr<testing::ScopedEnv> drives;
};

TEST_F(DirsTest, ListHoldsParentSubdirectoriesAndDrives) {
  EXPECT_EQ(iLastDrive, 5);
  PrepareDir();
  EXPECT_EQ(Names(), ".. new old [C] [D] [E] ");
  const auto& s = testing::Screen();
  EXPECT_EQ(s.At(7, 33).ch, 201);
  EXPECT_EQ(s.At(7, 33).attr, Attr(10, 0));
  EXPECT_EQ(s.RowText(7).substr(36, 11), "DIRECTORIES");
  EXPECT_EQ(s.RowText(8).substr(34, 2), "..");
  EXPECT_EQ(s.At(8, 35).attr, Attr(1, 15));
  EXPECT_EQ(s.At(8, 37).attr, Attr(0, 0) | (s.At(8, 37).attr & 0x0F));  // the highlight covers the name only
  EXPECT_EQ(s.RowText(10).substr(34, 11), "old        ");  // PLEASE WAIT is gone
  EXPECT_EQ(s.RowText(12).substr(34, 3), "[D]");
  EXPECT_EQ(s.At(9, 35).attr, Attr(11, 0));
  EXPECT_EQ(s.RowText(1).substr(49, 17), "Arrow keys scroll");
  EXPECT_EQ(s.RowText(2).substr(49, 26), "RETURN accepts your choice");
  EXPECT_EQ(s.RowText(3).substr(49, 23), "ESC cancels the request");
}

TEST_F(DirsTest, DriveRootHasNoParentEntry) {
  std::filesystem::current_path(tree.Path("c"));
  PrepareDir();
  EXPECT_EQ(Names(), "pics [C] [D] [E] ");
}

// A directory that can be entered but not read (execute permission only) lists nothing of its own
// and says why, but ".." must still be there, or the user could leave it only through another
// drive. The picture list says why too, rather than that there are no pictures.
TEST_F(DirsTest, UnreadableDirectoryStillOffersItsParent) {
  tree.Dir("c/pics/locked/inner");
  ASSERT_EQ(chmod(tree.Path("c/pics/locked").c_str(), 0111), 0);
  auto list = [&] {
    if (chdir(tree.Path("c/pics/locked").c_str()) != 0) return std::string("cannot enter");
    PrepareDir();
    std::string names = Names();
    auto told = [&](const char* what) {
      for (const auto& shot : console->shots)
        if (shot.RowText(8).find(what) != std::string::npos) return true;
      return false;
    };
    if (told("Can't read the directory ") && told("Permission denied.")) names += "told ";
    console->shots.clear();
    EXPECT_EQ(GetFiles(0), 27);
    if (told("Can't read the directory ") && !told("There are no graphic files")) names += "told ";
    return names;
  };
  std::string names;
  if (geteuid() != 0) {
    names = list();
  } else {
    // The permission does not hold for root: the listing runs in a child as an ordinary user, who
    // may pass through the test's tree.
    ASSERT_EQ(chmod(tree.Root().c_str(), 0711), 0);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipefd[0]);
      std::string got = setgid(65534) == 0 && setuid(65534) == 0 ? list() : std::string("no user");
      ssize_t written = write(pipefd[1], got.data(), got.size());
      _exit(written == static_cast<ssize_t>(got.size()) ? 0 : 1);
    }
    close(pipefd[1]);
    char buf[256];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) names.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::filesystem::current_path(tree.Path("c/pics"));
  chmod(tree.Path("c/pics/locked").c_str(), 0755);
  EXPECT_EQ(names, ".. [C] [D] [E] told told ");
}

TEST_F(DirsTest, WalkIntoASubdirectoryBackAndOntoADrive) {
  // new, back with "..", then old, back with Left, then the drive entry [D]. Back in a folder,
  // the highlight is on the folder it came from.
  console->keys = {kDown, kReturn, kReturn, kDown, kReturn, kLeft, kDown, kDown, kReturn, kEsc};
  EXPECT_EQ(ChangeDir(), 27);
  EXPECT_EQ(Window(2), (std::vector<std::string>{"..", "[C]", "[D]", "[E]", ""}));  // in new
  EXPECT_EQ(Window(3)[1], "new");                                                  // back in pics
  EXPECT_EQ(console->shots.at(3).At(9, 35).attr, Attr(1, 15));                     // on new
  EXPECT_EQ(Window(5)[0], "..");                                                   // in old
  EXPECT_EQ(Window(5)[1], "deep");
  EXPECT_EQ(Window(6)[2], "old");  // Left from old: pics again, on old
  EXPECT_EQ(console->shots.at(6).At(10, 35).attr, Attr(1, 15));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("d")));
  EXPECT_EQ(Window(9)[0], "x");
  EXPECT_EQ(std::string(szCwd), tree.Path("d"));
  EXPECT_EQ(testing::TextAt(3, 1, 22), "Current directory:    ");
}

// The chosen picture was named in the folder it was chosen in; after a change of directory it is
// still found by its whole path.
TEST_F(DirsTest, TheChosenPictureKeepsItsPathAcrossAChange) {
  std::snprintf(szChosenGraphicFile, sizeof szChosenGraphicFile, "photo.gif");
  console->keys = {kDown, kDown, kReturn, kReturn, kEsc};  // into old, then into deep
  ChangeDir();
  EXPECT_EQ(std::string(szChosenGraphicFile), tree.Path("c/pics") + "/photo.gif");
  EXPECT_TRUE(std::filesystem::exists(szChosenGraphicFile));
  szChosenGraphicFile[0] = 0;
}

TEST_F(DirsTest, EachDriveKeepsItsCurrentDirectory) {
  // Into old on C:, over to D: and into x, back to C: (old again), then to D: (x again).
  console->keys = {kDown, kDown, kReturn,                  // old
                   kDown, kDown, kDown, kReturn,           // [D]
                   kReturn,                                // x
                   kDown, kReturn,                         // [C]
                   kDown, kDown, kDown, kReturn,           // [D]
                   kEsc};
  ChangeDir();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("d/x")));
  EXPECT_EQ(Window(10)[1], "deep");  // C: came back in old
}

TEST_F(DirsTest, ADirectoryThatCannotBeEnteredKeepsTheOldOne) {
  console->onKey = [&](int key) {
    static int returns = 0;
    if (key == kReturn && ++returns == 1) std::filesystem::remove_all(tree.Path("c/pics/new"));
  };
  console->keys = {kDown, kReturn, kSpace, kEsc};
  EXPECT_EQ(ChangeDir(), 27);
  std::string message = console->shots.at(2).RowText(8);
  EXPECT_NE(message.find("Can't enter the directory " + tree.Path("c/pics/new") + "."),
            std::string::npos)
      << message;
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("c/pics")));
  EXPECT_EQ(Window(3), (std::vector<std::string>{"..", "old", "[C]", "[D]", "[E]"}));  // rebuilt
}

TEST_F(DirsTest, ADriveThatIsGoneIsReported) {
  std::filesystem::remove_all(tree.Path("e"));
  console->keys = {kDown, kDown, kDown, kDown, kDown, kReturn, kSpace, kEsc};
  ChangeDir();
  EXPECT_NE(console->shots.at(6).RowText(8).find("Can't change to drive E:."), std::string::npos);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("c/pics")));
}

TEST_F(DirsTest, OneClickEntersADirectoryAfterScrolling) {
  iMouse = 1;
  iScreen = kF1;
  // Scroll the list of pics (.. new old [C] [D] [E]) by one, then click row 8: "new".
  console->keys = {kDown, kDown, kDown, kDown, kDown};
  int downs = 0;
  console->onKey = [&](int key) {
    if (key == kDown && ++downs == 5) {
      console->Click(8, 40);  // "new", shown on row 8 after the scroll
      console->Click(8, 40);  // then the first entry of new's list: ".."
    }
  };
  console->escAtMs = 5000;
  EXPECT_EQ(ChangeDir(), 27);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("c/pics")));
  EXPECT_EQ(iScrollCount, 0);
  const auto& s = console->shots.back();  // the chooser as ESC found it
  EXPECT_EQ(s.RowText(1).substr(49, 15), "Click to change");
  EXPECT_EQ(s.RowText(2).substr(49, 26), std::string(26, ' '));
  EXPECT_EQ(s.At(7, 35).ch, 240);
  EXPECT_EQ(s.At(9, 50).ch, 30);
  EXPECT_EQ(s.At(10, 50).ch, 31);
}

TEST_F(DirsTest, EmptyChooserIgnoresReturn) {
  drives.reset();
  testing::ScopedEnv none("VELK_DRIVES", tree.Path("nowhere"));
  platform::LoadDrives();
  iLastDrive = static_cast<int16_t>(ProbeLastDrive());
  EXPECT_EQ(iLastDrive, 2);
  std::filesystem::current_path(tree.Path("e"));
  testing::ScopedEnv root("VELK_DRIVES", "C=" + tree.Path("e"));
  platform::LoadDrives();
  iLastDrive = 2;  // C: not selectable: no drive entries
  console->keys = {kReturn, kEsc};
  EXPECT_EQ(ChangeDir(), 27);
  EXPECT_EQ(iNumberOfGraphicFiles, 0);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(tree.Path("e")));
}

TEST(Drives, ParsingAndProbing) {
  auto d = platform::ParseDriveList("C=/;d=/srv/pictures/;x;E=rel/dir;C=/again;=/;1=/x", "/base");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].number, 3);
  EXPECT_EQ(d[0].root, "/");
  EXPECT_EQ(d[1].number, 4);
  EXPECT_EQ(d[1].root, "/srv/pictures");
  EXPECT_EQ(d[2].number, 5);
  EXPECT_EQ(d[2].root, "/base/rel/dir");

  EXPECT_EQ(platform::NormalisePath("/a/./b/../c//"), "/a/c");
  EXPECT_EQ(platform::NormalisePath("/.."), "/");

  const char* table =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "server:/pics /mnt/pics nfs rw 0 0\n"
      "/dev/loop0 /snap/core squashfs ro 0 0\n"
      "/dev/sda3 /var ext4 rw 0 0\n";
  EXPECT_EQ(platform::UserMountPoints(table),
            (std::vector<std::string>{"/home", "/media/usb stick", "/mnt/pics"}));
}

TEST(Drives, LastDriveOfTheProbe) {
  testing::TempTree tree;
  std::string all;
  for (char c = 'C'; c <= 'Z'; ++c) {
    tree.Dir(std::string(1, c));
    all += std::string(1, c) + "=" + tree.Path(std::string(1, c)) + ";";
  }
  {
    testing::ScopedEnv env("VELK_DRIVES", all);
    platform::LoadDrives();
    EXPECT_EQ(ProbeLastDrive(), 26);
  }
  {
    testing::ScopedEnv env("VELK_DRIVES", "C=" + tree.Path("missing") + ";D=" + tree.Path("D"));
    platform::LoadDrives();
    EXPECT_EQ(ProbeLastDrive(), 2);
  }
  {
    testing::ScopedEnv env("VELK_DRIVES", "C=" + tree.Path("C") + ";E=" + tree.Path("E"));
    platform::LoadDrives();
    EXPECT_EQ(ProbeLastDrive(), 3);  // the run stops at the missing D:
    EXPECT_EQ(platform::CurrentDrive(), 0);
    ASSERT_TRUE(platform::EnterDirectory(tree.Path("E")));
    EXPECT_EQ(platform::CurrentDrive(), 5);
  }
  platform::LoadDrives();
}

}  // namespace
}  // namespace velk
