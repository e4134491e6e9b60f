// Adding files, checked on the bytes of the archive afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "archive/store.h"
#include "archive_store_util.h"

using namespace velk;
using namespace velktest;

namespace {

const std::string kEmpty("Velk1.1\0\0", 9);

class Add : public StoreTest {};

}  // namespace

TEST_F(Add, CatGifGoesIntoTheEmptyArchive) {
  WriteArchive(kEmpty);
  std::string gif = NoiseBytes(1000);
  WriteWhole(dir_ / "cat.gif", gif);
  ASSERT_EQ(AppendFileToArchive("cat.gif", 0), 0);

  std::string expected = std::string("Velk1.1\0\x01", 9) +  // the count, raised last
                         std::string("cat.gif\0\0\0\0\0", 12) +
                         std::string("\x00\x03\xEB", 3) +  // stored size 1,003
                         std::string("\x00\x03\xE8", 3) +  // old size 1,000
                         std::string(21, '\0') +           // reserved byte, empty description
                         std::string("\xE8\x03\x00", 3) + gif;  // one raw chunk, at offset 48
  EXPECT_EQ(ArchiveBytes(), expected);
  ASSERT_EQ(iNumberOfArchiveFiles, 1);
  EXPECT_STREQ(CurrentArchive[0].szName, "cat.gif");
  EXPECT_EQ(CurrentArchive[0].lOldSize, 1000);
  EXPECT_EQ(CurrentArchive[0].lNewSize, 1003);
  EXPECT_EQ(CurrentArchive[0].lOffset, 48);
  EXPECT_EQ(ReadWhole(dir_ / "cat.gif"), gif);  // move mode off: the source stays
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"cat.gif"});  // no temporary file is left
  EXPECT_EQ(Log(), "");
}

TEST_F(Add, EachAddAppendsAndKeepsEarlierEntriesByteForByte) {
  std::string first = NoiseBytes(70000, 2), second = NoiseBytes(12, 3);
  WriteWhole(dir_ / "big.jpg", first);  // two chunks of the JPEG size, 65,500 and 4,500
  WriteWhole(dir_ / "abcdefgh.pcx", second);
  WriteArchive(MakeArchive({{"zz.gif", RawStream("zz", 60000), 2, "kept as it was"}}));
  std::string before = ArchiveBytes();

  ASSERT_EQ(AppendFileToArchive("big.jpg", 0), 0);
  std::string afterFirst = ArchiveBytes();
  ASSERT_EQ(AppendFileToArchive("abcdefgh.pcx", 0), 0);
  std::string afterSecond = ArchiveBytes();

  EXPECT_EQ(afterSecond, MakeArchive({{"zz.gif", RawStream("zz", 60000), 2, "kept as it was"},
                                      {"big.jpg", RawStream(first, 65500), 70000, ""},
                                      {"abcdefgh.pcx", RawStream(second, 47000), 12, ""}}));
  // Only the count changes in what was there before.
  EXPECT_EQ(afterFirst.substr(9, before.size() - 9), before.substr(9));
  EXPECT_EQ(afterSecond.substr(9, afterFirst.size() - 9), afterFirst.substr(9));
  EXPECT_EQ(iNumberOfArchiveFiles, 3);
  EXPECT_STREQ(CurrentArchive[0].szName, "abcdefgh.pcx");  // the directory is read again, in name order
}

TEST_F(Add, BmpTgaAndTifAreStoredInTheirZeroRunForm) {
  Keep11Only keep;  // the format-1.1 bytes and refusals
  const std::string content("AB\0\0\0C", 6);
  const std::string zeroRunForm("AB\0\x03" "C", 5);
  struct Case {
    const char* name;
    bool zeroRuns;
  } cases[] = {{"a.bmp", true}, {"a.tga", true}, {"a.tif", true}, {"a.gif", false}, {"a.jpg", false},
               {"a.pcx", false},
               // The type comes from the last extension, as a whole word.
               {"a.old.gif", false}, {"a.gif.tif", true}, {"a.jpeg", false}, {"A.TIFF", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(kEmpty);
    WriteWhole(dir_ / c.name, content);
    ASSERT_EQ(AppendFileToArchive(c.name, 0), 0);
    // The old size is the file's own size, not that of its zero-run form.
    EXPECT_EQ(ArchiveBytes(), MakeArchive({{c.name, RawStream(c.zeroRuns ? zeroRunForm : content, 30000), 6, ""}}));
    std::filesystem::remove(dir_ / c.name);
  }
  // A name of no known type is no picture: refused, the archive unchanged.
  for (const char* name : {"noext", "a.txt", "a.jp"}) {
    SCOPED_TRACE(name);
    WriteArchive(kEmpty);
    WriteWhole(dir_ / name, content);
    EXPECT_EQ(AppendFileToArchive(name, 0), 1);
    EXPECT_EQ(ArchiveBytes(), kEmpty);
  }
}

TEST_F(Add, MoveModeDeletesTheSourceOnceItIsIn) {
  WriteArchive(kEmpty);
  WriteWhole(dir_ / "moved.gif", "moved");
  ASSERT_EQ(AppendFileToArchive("moved.gif", 1), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "moved.gif"));
  EXPECT_EQ(iNumberOfArchiveFiles, 1);

  // A refused add keeps the source even in move mode.
  UseArchive("velk20.vlk");
  WriteWhole(ArchivePath(), std::string("Velk2.0\0\0", 9));
  WriteWhole(dir_ / "stays.gif", "stays");
  EXPECT_EQ(AppendFileToArchive("stays.gif", 1), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "stays.gif"));
}

TEST_F(Add, ArchivesThatCantTakeTheFileStayUnchanged) {
  Keep11Only keep;  // the format-1.1 bytes and refusals
  std::vector<TestEntry> full;
  for (int i = 0; i < 256; ++i) {
    std::string name = std::to_string(i);
    name += ".gif";
    full.push_back({name, RawStream("x", 60000), 1, ""});
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"another version", std::string("Velk2.0\0\0", 9), " is an invalid Velk archive\n"},
      {"lower-case signature", std::string("velk1.1\0\0", 9), " is an invalid Velk archive\n"},
      {"too short", "Velk1.", " is an invalid Velk archive\n"},
      {"no count", "Velk1.1", " is an invalid Velk archive\n"},
      {"a counted entry past the end", MakeArchive({{"a.gif", "abc", -1, ""}}).substr(0, 9 + 39 + 2),
       " is an invalid Velk archive\n"},
      {"256 entries", MakeArchive(full), " already has the maximum number of files(256) allowed.\n"},
  };
  WriteWhole(dir_ / "new.gif", "new");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "velk.log");
    WriteWhole(ArchivePath(), c.bytes);
    EXPECT_EQ(AppendFileToArchive("new.gif", 0), 1);
    EXPECT_EQ(ArchiveBytes(), c.bytes);
    EXPECT_EQ(Log(), ArchivePath() + c.message);
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{"new.gif"});
  }
  std::filesystem::remove(ArchivePath());
  std::filesystem::remove(dir_ / "velk.log");
  EXPECT_EQ(AppendFileToArchive("new.gif", 0), 1);
  EXPECT_EQ(Log(), "Can't open " + ArchivePath() + ".\n");
  EXPECT_FALSE(std::filesystem::exists(ArchivePath()));
}

TEST_F(Add, FilesThatCantGoInLeaveTheArchiveUnchanged) {
  Keep11Only keep;  // the format-1.1 bytes and refusals
  WriteArchive(MakeArchive({{"a.gif", RawStream("a", 60000), 1, ""}}));
  const std::string before = ArchiveBytes();
  WriteWhole(dir_ / "abcdefghi.gif", "long");  // 13 characters
  WriteWhole(dir_ / "a\x1b[1m.gif", "escape");
  std::filesystem::create_directory(dir_ / "dir.gif");
  // One byte more than a 3-byte size can hold (a sparse file: nothing is read).
  { std::ofstream(dir_ / "huge.tif"); }
  std::filesystem::resize_file(dir_ / "huge.tif", 16777216);
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"abcdefghi.gif", "abcdefghi.gif can't be added: names in an archive have at most 12 characters.\n"},
      {"a\x1b[1m.gif", "a←[1m.gif can't be added: its name has a control character.\n"},
      {"vanished.gif", "Can't open vanished.gif.\n"},
      {"dir.gif", "Can't open dir.gif.\n"},
      {"huge.tif", "huge.tif can't be added: it is larger than 16,777,215 bytes.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "velk.log");
    EXPECT_EQ(AppendFileToArchive(c.name, 1), 1);
    EXPECT_EQ(ArchiveBytes(), before);
    EXPECT_EQ(Log(), c.message);
  }
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"a\x1b[1m.gif", "abcdefghi.gif", "dir.gif", "huge.tif"}));
}

TEST_F(Add, ChunkStreamLargerThanTheSizeFieldIsRefused) {
  Keep11Only keep;  // the format-1.1 bytes and refusals
  // 16,777,215 bytes fit the old size, but kept raw their stream needs 3 more bytes a chunk.
  WriteArchive(kEmpty);
  WriteWhole(dir_ / "noise.gif", NoiseBytes(16777215, 9));
  EXPECT_EQ(AppendFileToArchive("noise.gif", 0), 1);
  EXPECT_EQ(ArchiveBytes(), kEmpty);
  EXPECT_EQ(Log(), "noise.gif can't be added: its compressed form is larger than 16,777,215 bytes.\n");
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"noise.gif"});
}

TEST_F(Add, BytesAfterTheLastCountedEntryAreCutBeforeAppending) {
  // What an interrupted add leaves: a whole entry and the start of another, both uncounted.
  const std::string counted = MakeArchive({{"a.gif", RawStream("a", 60000), 1, ""}});
  WriteWhole(ArchivePath(), counted + EntryHeader({"lost.gif", "xyz", -1, ""}) + "xy");
  ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
  WriteWhole(dir_ / "b.gif", "bc");  // two values: kept raw
  ASSERT_EQ(AppendFileToArchive("b.gif", 0), 0);
  EXPECT_EQ(ArchiveBytes(), MakeArchive({{"a.gif", RawStream("a", 60000), 1, ""},
                                         {"b.gif", RawStream("bc", 60000), 2, ""}}));
}

TEST_F(Add, AnEmptyFileGivesAnEmptyStream) {
  WriteArchive(kEmpty);
  WriteWhole(dir_ / "empty.bmp", "");
  ASSERT_EQ(AppendFileToArchive("empty.bmp", 0), 0);
  EXPECT_EQ(ArchiveBytes(), MakeArchive({{"empty.bmp", "", 0, ""}}));
}
