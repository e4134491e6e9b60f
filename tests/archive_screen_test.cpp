// The archive commands on the main screen, driven by scripted keys on a headless console: what
// they draw, and the archive's bytes afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <map>

#include "archive/format.h"
#include "archive_test_util.h"
#include "lists_support.h"
#include "process_util.h"
#include "shell/mainscreen.h"
#include "ui/keys.h"

namespace velk {
namespace {

using testing::Attr;
using velktest::MakeArchive;
using velktest::ReadWhole;
using velktest::TestEntry;

std::string Raw(const std::string& data) {
  return std::string{static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8), '\0'} + data;
}

class ArchiveScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_.resize(kBufferSize);
    CompressBuffer = buffer_.data();
    console = &testing::InstallTestConsole();
    console->snapshot = true;
    console->recordPresents = true;
    testing::ResetGlobals(0);
    szMark[0] = static_cast<char>(219);
    tree.Dir("c/pics");
    tree.Dir("home");
    drives = std::make_unique<testing::ScopedEnv>("VELK_DRIVES", "C=" + tree.Path("c"));
    std::filesystem::current_path(tree.Path("c/pics"));
    std::snprintf(szVelkDir, sizeof szVelkDir, "%s", tree.Path("home").c_str());
    archive = tree.Path("home") + "/pics.vlk";
  }
  void TearDown() override { CompressBuffer = nullptr; }

  // A whole session: the keys, then ESC on the main screen.
  void Run(std::deque<int> keys) {
    keys.push_back(kEsc);
    console->keys = keys;
    EXPECT_EQ(InteractiveSession(), 0);
  }
  // Keys that type a text.
  static std::deque<int> Type(const std::string& text, std::deque<int> keys = {}) {
    for (unsigned char c : text) keys.push_back(c);
    return keys;
  }
  static std::deque<int> Then(std::deque<int> a, std::initializer_list<int> b) {
    a.insert(a.end(), b);
    return a;
  }
  std::string Row(const platform::CellBuffer& shot, int row) const { return shot.RowText(row); }
  // Whether a screen shown on the way (at a key, or presented) held the text on the row.
  bool Saw(int row, const std::string& text) const {
    for (const auto& shot : console->shots)
      if (shot.RowText(row).find(text) != std::string::npos) return true;
    return console->Showed(row, text);
  }
  std::string Pics(const std::string& name) const { return tree.Path("c/pics/" + name); }

  testing::TestConsole* console = nullptr;
  testing::TempTree tree;
  std::unique_ptr<testing::ScopedEnv> drives;
  std::vector<uint8_t> buffer_;
  std::string archive;
};

}  // namespace

TEST_F(ArchiveScreen, CreateMakesTheEmptyArchiveCurrent) {
  Run(Then(Type("photos", {kAltC}), {kReturn}));
  const std::string path = tree.Path("home") + "/photos.vlk";
  EXPECT_EQ(ReadWhole(path), std::string("Velk1.1\0\0", 9));
  EXPECT_EQ(std::string(szChosenArchiveFile), path);
  // The prompt, as it waited for the first letter.
  const auto& prompt = console->shots.at(1);
  EXPECT_NE(Row(prompt, 7).substr(32, 15).find("CREATE ARCHIVE"), std::string::npos);
  EXPECT_EQ(prompt.At(7, 32).ch, 201);  // the frame from (7, 32) to (9, 48)
  EXPECT_EQ(prompt.At(9, 48).ch, 188);
  EXPECT_EQ(prompt.At(7, 32).attr, Attr(11, 0));
  EXPECT_NE(Row(prompt, 10).find("Enter the name of the archive you wish to create."), std::string::npos);
  EXPECT_EQ(prompt.At(11, 25).attr, Attr(12, 0));  // "Do NOT enter a file extension." in light red
  EXPECT_EQ(Row(prompt, 11).substr(24, 30), "Do NOT enter a file extension.");
  EXPECT_NE(Row(prompt, 12).find("ESC cancels the request."), std::string::npos);
  EXPECT_EQ(prompt.cursorRow, 8);
  EXPECT_EQ(prompt.cursorColumn, 36);
  // Afterwards: the work area is clear and row 2 names the new archive in light red.
  const auto& after = console->shots.back();
  EXPECT_EQ(Row(after, 2).substr(0, 22 + path.size()), "Current archive file: " + path);
  EXPECT_EQ(after.At(2, 1).attr, Attr(12, 0));
  for (int row = 5; row <= 12; ++row) EXPECT_EQ(Row(after, row), std::string(80, ' ')) << row;
}

// The name typed is the archive made: PHOTOS.vlk beside photos.vlk, which stays as it was.
TEST_F(ArchiveScreen, CreateTakesTheNameAsTyped) {
  std::ofstream(tree.Path("home/photos.vlk"), std::ios::binary) << MakeArchive({{"a.gif", Raw("ay"), 2, ""}});
  const std::string before = ReadWhole(tree.Path("home/photos.vlk"));
  Run(Then(Type("PHOTOS", {kAltC}), {kReturn}));
  EXPECT_EQ(ReadWhole(tree.Path("home/PHOTOS.vlk")), std::string("Velk1.1\0\0", 9));
  EXPECT_EQ(ReadWhole(tree.Path("home/photos.vlk")), before);
  EXPECT_EQ(std::string(szChosenArchiveFile), tree.Path("home") + "/PHOTOS.vlk");
}

TEST_F(ArchiveScreen, CreateRefusals) {
  std::ofstream(tree.Path("home/old.vlk")) << "Velk1.1";
  struct Case {
    std::deque<int> keys;
    std::string message;  // empty: nothing shown
  } cases[] = {
      {Then(Type("a.b", {kAltC}), {kReturn, kSpace}), "Don't enter any file extensions."},
      {Then(Type("old", {kAltC}), {kReturn, kSpace}), tree.Path("home") + "/old.vlk already exists."},
      {Then(Type("x/y", {kAltC}), {kReturn, kSpace}), "Can't create x/y.vlk: an archive name can't hold / or \\."},
      {Then(Type("\x01x", {kAltC}), {kReturn, kSpace}), "Can't create the archive: its name holds a control character."},
      {{kAltC, kReturn}, ""},                   // an empty entry: nothing made
      {Then(Type("gone", {kAltC}), {kEsc}), ""},  // ESC
  };
  for (auto& c : cases) {
    console->shots.clear();
    console->presented.clear();
    Run(c.keys);
    if (!c.message.empty()) {
      EXPECT_TRUE(Saw(8, c.message)) << c.message;
    }
    EXPECT_EQ(szChosenArchiveFile[0], 0);
  }
  EXPECT_GE(console->bells, 1);  // RETURN on the empty entry
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("home"))) made.push_back(e.path().filename());
  EXPECT_EQ(made, std::vector<std::string>{"old.vlk"});
  EXPECT_EQ(ReadWhole(tree.Path("home/old.vlk")), "Velk1.1");
}

TEST_F(ArchiveScreen, AddMarkedFilesInListOrderSkippingDuplicates) {
  std::ofstream(archive, std::ios::binary) << MakeArchive({{"a.gif", Raw("old a"), 5, ""}});
  std::ofstream(Pics("c.jpg"), std::ios::binary) << "cee";
  std::ofstream(Pics("a.gif"), std::ios::binary) << "new a";
  std::ofstream(Pics("b.bmp"), std::ios::binary) << "bee";
  // F3 chooses pics.vlk; F6 lists a.gif, b.bmp, c.jpg: mark all three, RETURN; the duplicate's
  // error box waits for a key.
  Run({kF3, kReturn, kF6, kSpace, kSpace, kSpace, kReturn, kSpace});  // SPACEBAR marks and goes on
  EXPECT_EQ(ReadWhole(archive), MakeArchive({{"a.gif", Raw("old a"), 5, ""},
                                             {"b.bmp", Raw("bee"), 3, ""},
                                             {"c.jpg", Raw("cee"), 3, ""}}));
  EXPECT_TRUE(Saw(8, "a.gif is already in the archive."));
  EXPECT_TRUE(Saw(8, "Adding b.bmp to " + archive + " ..."));
  EXPECT_TRUE(Saw(11, "PROGRESS"));
  EXPECT_TRUE(std::filesystem::exists(Pics("b.bmp")));  // move mode is off
  EXPECT_EQ(iNumberOfArchiveFiles, 3);
  // Back on the main screen the work area is clear but for the notice of what was done.
  const auto& after = console->shots.back();
  for (int row = 5; row <= 13; ++row) {
    if (row >= 7 && row <= 9) continue;  // the notice
    EXPECT_EQ(Row(after, row).substr(0, 70), std::string(70, ' ')) << row;
  }
  EXPECT_NE(Row(after, 8).find("2 files added to pics.vlk."), std::string::npos) << Row(after, 8);
  EXPECT_EQ(Row(after, 4).substr(0, 22), "Available disk space: ");
}

TEST_F(ArchiveScreen, MoveModeDeletesAddedFiles) {
  std::ofstream(archive, std::ios::binary) << MakeArchive({});
  std::ofstream(Pics("a.gif"), std::ios::binary) << "ay";
  std::ofstream(Pics("b.gif"), std::ios::binary) << "bee";
  Run({kDel, kF3, kReturn, kF6, kDown, kSpace, kReturn});
  EXPECT_EQ(ReadWhole(archive), MakeArchive({{"b.gif", Raw("bee"), 3, ""}}));
  EXPECT_FALSE(std::filesystem::exists(Pics("b.gif")));
  EXPECT_TRUE(std::filesystem::exists(Pics("a.gif")));
}

TEST_F(ArchiveScreen, ExtractMarkedEntries) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""},
                                         {"b.tif", Raw(std::string("B\0\x02", 3)), 3, ""},
                                         {"c.gif", Raw("sea"), 3, ""}});
  std::ofstream(archive, std::ios::binary) << bytes;
  std::ofstream(Pics("b.tif"), std::ios::binary) << "replaced";
  // b.tif is there: replaced only on Y.
  Run({kF3, kReturn, kF7, kDown, kSpace, kDown, kSpace, kReturn, 'x', 'Y'});
  EXPECT_TRUE(Saw(8, "b.tif exists. Replace it? Y/N"));
  EXPECT_FALSE(std::filesystem::exists(Pics("a.gif")));
  EXPECT_EQ(ReadWhole(Pics("b.tif")), std::string("B\0\0", 3));
  EXPECT_EQ(ReadWhole(Pics("c.gif")), "sea");
  EXPECT_EQ(ReadWhole(archive), bytes);
  EXPECT_TRUE(Saw(8, "Extracting b.tif from " + archive + "..."));
  // The list it was chosen from.
  bool titled = false;
  for (const auto& shot : console->shots) titled |= Row(shot, 5).find("EXTRACT FILES FROM " + archive) != std::string::npos;
  EXPECT_TRUE(titled);
  EXPECT_TRUE(Saw(8, "2 files extracted from pics.vlk."));
  // N leaves the file as it is and says so.
  std::ofstream(Pics("b.tif"), std::ios::binary) << "kept";
  Run({kF3, kReturn, kF7, kDown, kSpace, kReturn, 'n'});
  EXPECT_EQ(ReadWhole(Pics("b.tif")), "kept");
  EXPECT_TRUE(Saw(8, "b.tif was kept; nothing was extracted."));
}

TEST_F(ArchiveScreen, DeleteMarkedEntriesAndPause) {
  std::ofstream(archive, std::ios::binary) << MakeArchive({{"a.gif", Raw("ay"), 2, ""},
                                                           {"b.gif", Raw("bee"), 3, ""},
                                                           {"c.gif", Raw("sea"), 3, ""}});
  std::vector<uint64_t> times;
  console->onKey = [&](int) { times.push_back(console->now); };
  Run({kF3, kReturn, kF5, kDown, kSpace, kReturn, 'y'});
  EXPECT_TRUE(Saw(8, "Delete 1 entry from pics.vlk? Y/N"));
  EXPECT_EQ(ReadWhole(archive), MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"c.gif", Raw("sea"), 3, ""}}));
  EXPECT_TRUE(Saw(8, "Deleting b.gif from the archive"));
  ASSERT_GE(times.size(), 2u);
  EXPECT_GE(times[times.size() - 1] - times[times.size() - 2], 2000u);  // the 2-second pause
  EXPECT_EQ(iNumberOfArchiveFiles, 2);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("home"))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"pics.vlk"});
}

// F5 asks first: N leaves the archive as it was; RETURN with nothing marked means the highlighted.
TEST_F(ArchiveScreen, DeleteAsksFirst) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, ""}, {"c.gif", Raw("sea"), 3, ""}});
  struct Case {
    std::deque<int> keys;
    const char* question;
    std::string after;
  } const cases[] = {
      {{kF3, kReturn, kF5, kSpace, kSpace, kReturn, 'n'}, "Delete 2 entries from pics.vlk? Y/N", bytes},
      {{kF3, kReturn, kF5, kDown, kDown, kReturn, 'Y'}, "Delete 1 entry from pics.vlk? Y/N",
       MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, ""}})},
  };
  for (const Case& c : cases) {
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    console->shots.clear();
    Run(c.keys);
    EXPECT_TRUE(Saw(8, c.question)) << c.question;
    EXPECT_EQ(ReadWhole(archive), c.after) << c.question;
  }
}

TEST_F(ArchiveScreen, DescriptionIsSetInPlace) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, "old text"}});
  std::ofstream(archive, std::ios::binary) << bytes;
  // Choose b.gif, type 25 characters (20 are kept), RETURN.
  Run(Then(Type("a sunset over the sea 1234", {kF3, kReturn, kAltD, kDown, kReturn}), {kReturn}));
  std::string expected = bytes;
  size_t field = 9 + 39 + 5 + 19;  // b.gif's description: the 20 bytes before its data
  expected.replace(field, 20, "a sunset over the se");
  EXPECT_EQ(ReadWhole(archive), expected);
  // The box and the help lines, as they stood for the first letter.
  const std::string prompt = "ENTER DESCRIPTION FOR b.gif";  // 27 characters: h = 13
  const platform::CellBuffer* box = nullptr;
  for (const auto& shot : console->shots)
    if (Row(shot, 7).find(prompt) != std::string::npos) {
      box = &shot;
      break;
    }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->At(7, 40 - 13).ch, 201);       // the frame's corners: columns 27 and 56
  EXPECT_EQ(box->At(9, 42 + 27 - 13).ch, 188);
  EXPECT_EQ(box->cursorRow, 8);
  EXPECT_EQ(box->cursorColumn, 42 - 13 + 5 / 2);
  EXPECT_EQ(Row(*box, 2).substr(49, 31), "ENTER completes the description");
  EXPECT_EQ(Row(*box, 3).substr(49, 23), "ESC ignores the request");

  // RETURN on an empty entry and ESC change nothing.
  Run({kF3, kReturn, kAltD, kDown, kReturn, kReturn});
  Run(Then(Type("abc", {kF3, kReturn, kAltD, kReturn}), {kEsc}));
  EXPECT_EQ(ReadWhole(archive), expected);
}

TEST_F(ArchiveScreen, ViewingLeavesNoFileAndKeepsOneOfTheSameName) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, ""}});
  std::ofstream(archive, std::ios::binary) << bytes;
  std::ofstream(Pics("b.gif"), std::ios::binary) << "my own b";
  Run({kF3, kReturn, kF8, kSpace, kDown, kSpace, kReturn});
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("c/pics"))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"b.gif"});
  EXPECT_EQ(ReadWhole(Pics("b.gif")), "my own b");
  EXPECT_EQ(ReadWhole(archive), bytes);
  EXPECT_TRUE(Saw(8, "Extracting a.gif ..."));
  EXPECT_TRUE(Saw(8, "Extracting b.gif ..."));
  // Neither is a picture: the message names the entry, not the copy it was viewed from.
  bool named = false;
  for (int row = 1; row <= 25; ++row) {
    named |= Saw(row, "a.gif is an invalid GIF file.");
    EXPECT_FALSE(Saw(row, "velk-tmp")) << row;
  }
  EXPECT_TRUE(named);
}

TEST_F(ArchiveScreen, AnArchiveInUseElsewhereIsReportedAndLeftAsItWas) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""}});
  std::ofstream(archive, std::ios::binary) << bytes;
  std::ofstream(Pics("b.gif"), std::ios::binary) << "bee";
  // Another command reads the archive meanwhile (a shared lock): choosing it and listing it work,
  // the add is refused with an error box, which waits for a key.
  int other = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  Run({kF3, kReturn, kF6, kDown, kSpace, kReturn, kSpace});
  close(other);
  EXPECT_TRUE(Saw(8, archive + " is in use by another Velk command."));
  EXPECT_EQ(ReadWhole(archive), bytes);
}

}  // namespace velk

namespace velk {

// F6 of a folder of real names makes the archive format 2 and keeps the names exactly; the files it
// refuses are listed in one box; F7 gives the files back with their names, bytes and times.
TEST_F(ArchiveScreen, RealNamesGoInWithF6AndComeBackWithF7) {
  std::ofstream(archive, std::ios::binary) << MakeArchive({{"a.gif", Raw("old a"), 5, ""}, {"b.gif", Raw("old b"), 5, ""}});
  const std::map<std::string, std::string> files = {{"IMG_0001.JPG", "jay pee gee"},
                                                    {"Holiday 2024.gif", "holiday"},
                                                    {"größe123.gif", "umlauts"},
                                                    {"a.gif", "new a"},
                                                    {"b.gif", "new b"}};
  int64_t when = 1704458096000000000;
  for (const auto& [name, bytes] : files) {
    std::ofstream(Pics(name), std::ios::binary) << bytes;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>((when += 3600000000000) / 1000000000), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Pics(name).c_str(), times, 0), 0);
  }
  // Every file of the list marked, RETURN; one key for the box of the two already there.
  std::deque<int> keys = {kF3, kReturn, kF6};
  for (size_t i = 0; i < files.size(); ++i) keys.push_back(kSpace);  // SPACEBAR marks and goes on
  keys.insert(keys.end(), {kReturn, kSpace});
  Run(keys);
  EXPECT_TRUE(Saw(6, "2 files were not added:"));
  EXPECT_TRUE(Saw(7, "a.gif is already in the archive."));
  EXPECT_TRUE(Saw(8, "b.gif is already in the archive."));
  ASSERT_EQ(iNumberOfArchiveFiles, 5);
  ASSERT_EQ(ReadWhole(archive).substr(0, 8), std::string("\x89VLK\r\n\x1a\n", 8));

  std::map<std::string, int64_t> times;
  for (const auto& [name, bytes] : files) {
    struct stat st;
    ASSERT_EQ(stat(Pics(name).c_str(), &st), 0);
    times[name] = st.st_mtim.tv_sec;
    if (name != "a.gif" && name != "b.gif") std::filesystem::remove(Pics(name));
  }
  std::deque<int> out = {kF3, kReturn, kF7};
  for (int i = 0; i < 5; ++i) out.push_back(kSpace);  // SPACEBAR marks and goes on
  out.insert(out.end(), {kReturn, 'y', 'y'});  // a.gif and b.gif are there: Y replaces each
  Run(out);
  for (const auto& [name, bytes] : files) {
    if (name == "a.gif" || name == "b.gif") continue;
    EXPECT_EQ(ReadWhole(Pics(name)), bytes) << name;
    struct stat st;
    ASSERT_EQ(stat(Pics(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtim.tv_sec, times[name]) << name;
  }
  EXPECT_EQ(ReadWhole(Pics("a.gif")), "old a");  // the archive's a.gif, extracted over the folder's
}

}  // namespace velk
