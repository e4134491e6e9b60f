/*
 * Builds Velk 1.1 archives byte by byte, has the archive reader load them and compares the
 * directory it leaves in global variables with what went in. The tests run inside a temporary
 * folder, so relative names and velk.log resolve there. Results travel through CurrentArchive and
 * iNumberOfArchiveFiles, which a later read in the same test can still find filled, and several
 * tests rely on that. The last two tests leave the directory aside and check the big-endian number
 * helpers and the handling of temporary names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/temp_registry.h"
#include "ui/reporter.h"
#include "archive/format.h"
#include "archive_test_util.h"
#include "platform/console.h"
#include "platform/files.h"
#include "process_util.h"
#include "state/globals.h"

using namespace velk;
using namespace velktest;

namespace {

class ArchiveFormat : public ::testing::Test {
 protected:
  // CompressBuffer is a global pointer into this fixture's buffer, so the buffer gets its full
  // size first; resizing it afterwards could move the storage and leave the pointer stale.
  void SetUp() override {
    buffer_.resize(kBufferSize);
    CompressBuffer = buffer_.data();
    platform::InstallHeadless();
    SetRunMode(1);  // messages go to velk.log in the current directory
    iMouse = 0;
  }
  // Runs before the members are destroyed, so the global does not keep pointing at freed memory.
  void TearDown() override { CompressBuffer = nullptr; }

  // Writes the bytes as an archive, reads it, and returns the reader's result.
  int Read(const std::string& bytes) {
    WriteWhole(dir_ / "test.vlk", bytes);
    // The global gets the full path while the reader is given the relative name, which works
    // because the test runs inside the folder. That short name is also the one expected in the log
    // messages.
    std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", (dir_ / "test.vlk").c_str());
    return ReadArchiveInfo("test.vlk");
  }
  std::string Log() { return ReadWhole(dir_ / "velk.log"); }

  TempDir dir_;
  // Declared after dir_ because it is initialised from it; members are destroyed in reverse order,
  // so this one goes before the folder object.
  ChangeDir cd_{dir_.path()};
  std::vector<uint8_t> buffer_;
};

}  // namespace

TEST_F(ArchiveFormat, EmptyArchiveIsValid) {
  // A stale count, so that the 0 expected below must come from the read.
  iNumberOfArchiveFiles = 7;
  EXPECT_EQ(Read(std::string("Velk1.1\0\0", 9)), 0);
  EXPECT_EQ(iNumberOfArchiveFiles, 0);
  EXPECT_EQ(Log(), "");
}

TEST_F(ArchiveFormat, DirectoryIsSortedWithOffsetsAndMarksCleared) {
  // A mark left over from earlier use, which the read has to clear.
  CurrentArchive[0].cMark = 1;
  // The file order is zeta, abcdefgh, a, the reverse of the sorted order, so index 0 below is the
  // last entry in the file. An old size of 65536 is 01 00 00 in three bytes and would read as 0 if
  // the top byte were lost.
  std::string bytes = MakeArchive({{"zeta.gif", std::string(1003, 'z'), 1000, "last one"},
                                   {"abcdefgh.tif", std::string(5, 't'), 65536, ""},
                                   {"a.gif", "xy", -1, "12345678901234567890"}});
  // Bytes after the last counted entry are ignored.
  ASSERT_EQ(Read(bytes + "trailing garbage"), 0);
  ASSERT_EQ(iNumberOfArchiveFiles, 3);
  EXPECT_STREQ(CurrentArchive[0].szName, "a.gif");
  EXPECT_STREQ(CurrentArchive[0].szDescription, "12345678901234567890");
  EXPECT_STREQ(CurrentArchive[1].szName, "abcdefgh.tif");  // 12 characters, no NUL in the file
  EXPECT_EQ(CurrentArchive[1].lOldSize, 65536);
  EXPECT_EQ(CurrentArchive[1].lNewSize, 5);
  EXPECT_STREQ(CurrentArchive[2].szName, "zeta.gif");
  EXPECT_EQ(CurrentArchive[2].lNewSize, 1003);
  EXPECT_EQ(CurrentArchive[2].lOldSize, 1000);
  // Offsets: each entry's data is 39 bytes past the start of its entry.
  EXPECT_EQ(CurrentArchive[2].lOffset, 9 + 39);
  // Offsets follow the file order, not the sorted one: 48 for zeta.gif, 48 + 1003 + 39 = 1090 here
  // and 1090 + 5 + 39 = 1134 for a.gif.
  EXPECT_EQ(CurrentArchive[1].lOffset, 9 + 39 + 1003 + 39);
  EXPECT_EQ(CurrentArchive[0].lOffset, 9 + 39 + 1003 + 39 + 5 + 39);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CurrentArchive[i].cMark, 0);
}

TEST_F(ArchiveFormat, NamesStopAtTheirNul) {
  std::string header = EntryHeader({"a.gif", "", 0, ""});
  // The name field has 12 bytes: "a.gif" takes 0 to 4 and its NUL 5, so the junk fills 6 to 11.
  header.replace(6, 6, "JUNK!!");  // bytes after the NUL are not significant
  ASSERT_EQ(Read(std::string("Velk1.1\0\1", 9) + header), 0);
  EXPECT_STREQ(CurrentArchive[0].szName, "a.gif");
}

TEST_F(ArchiveFormat, DamagedArchivesAreInvalid) {
  std::string good = MakeArchive({{"a.gif", "abc", -1, ""}, {"b.gif", "defg", -1, ""}});
  // The cuts count from a 9-byte archive header and 39-byte entry headers: 9 + 39 + 3 + 20 ends 20
  // bytes into the second entry's header. In the last case the stored size becomes 16777215, which
  // puts the second header far beyond the end.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"6 bytes", "Velk1."},
      {"8 bytes", std::string("Velk1.1\0", 8)},
      {"lower-case signature", std::string("velk1.1\0\0", 9)},
      {"other signature", std::string("VELK1.1\0\0", 9)},
      {"count FF FF", std::string("Velk1.1\xff\xff", 9)},
      {"count 257", std::string("Velk1.1\x01\x01", 9)},
      {"count larger than the entries", MakeArchive({{"a.gif", "abc", -1, ""}}, "Velk1.1", 2)},
      {"ends inside an entry header", good.substr(0, 9 + 39 + 3 + 20)},
      {"ends inside a name", good.substr(0, 9 + 5)},
      {"stored size far past the end",
       std::string("Velk1.1\0\2", 9) + EntryHeader({"a.gif", std::string(3, 'x'), 3, ""}).replace(12, 3, "\xff\xff\xff") +
           "xxx" + EntryHeader({"b.gif", "", 0, ""})},
  };
  for (const auto& c : cases) {
    // Log() returns the whole file, so it is deleted to leave one message per case.
    std::filesystem::remove(dir_ / "velk.log");
    EXPECT_EQ(Read(c.bytes), 1) << c.what;
    EXPECT_EQ(Log(), "test.vlk is an invalid Velk archive\n") << c.what;
  }
}

TEST_F(ArchiveFormat, HeaderFailureLeavesTheDirectory) {
  ASSERT_EQ(Read(MakeArchive({{"keep.gif", "k", -1, ""}})), 0);
  // The count bytes 01 01 make 257, which is refused while the entries of the previous read stay
  // in place.
  EXPECT_EQ(Read(std::string("Velk1.1\x01\x01", 9)), 1);
  EXPECT_EQ(iNumberOfArchiveFiles, 1);
  EXPECT_STREQ(CurrentArchive[0].szName, "keep.gif");
}

TEST_F(ArchiveFormat, OtherVersionsReadAndMissingFilesAreInvalid) {
  EXPECT_EQ(Read(MakeArchive({{"a.gif", "abc", -1, ""}}, "Velk2.0")), 0);
  EXPECT_EQ(iNumberOfArchiveFiles, 1);
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", "missing.vlk");
  EXPECT_EQ(ReadArchiveInfo("missing.vlk"), 1);
  EXPECT_EQ(Log(), "missing.vlk is an invalid Velk archive\n");
}

// The reader reads the archive it is given, whatever szChosenArchiveFile names, and names it in
// its messages as the caller shows it.
TEST_F(ArchiveFormat, TheArchiveGivenIsTheOneRead) {
  WriteWhole(dir_ / "one.vlk", MakeArchive({{"a.gif", "ay", -1, ""}}));
  WriteWhole(dir_ / "two.vlk", MakeArchive({{"b.gif", "bee", -1, ""}, {"c.gif", "cee", -1, ""}}));
  WriteWhole(dir_ / "bad.vlk", "no archive");
  // The global names an archive with one entry and the call one with two, so the count shows which
  // was read.
  std::snprintf(szChosenArchiveFile, sizeof szChosenArchiveFile, "%s", "one.vlk");
  ASSERT_EQ(ReadArchiveInfo("two.vlk"), 0);
  EXPECT_EQ(iNumberOfArchiveFiles, 2);
  EXPECT_STREQ(CurrentArchive[0].szName, "b.gif");
  EXPECT_EQ(ReadArchiveInfo("bad.vlk", "shown.vlk"), 1);
  EXPECT_EQ(Log(), "shown.vlk is an invalid Velk archive\n");
}

TEST_F(ArchiveFormat, Numbers) {
  // Big-endian: 01 00 00 is 65536, 00 03 EB is 1003, then FF FF, and a lone 07 that is too short
  // for a two-byte number.
  WriteWhole(dir_ / "n", std::string("\x01\x00\x00\x00\x03\xeb\xff\xff\x07", 9));
  int h = OpenRead("n");
  ASSERT_GE(h, 0);
  EXPECT_EQ(File3Num(h), 65536);
  EXPECT_EQ(File3Num(h), 1003);
  EXPECT_EQ(File2Num(h), -1);  // FF FF reads the same as a failed read
  EXPECT_EQ(File2Num(h), -1);  // only one byte left
  CloseFile(h);
  // "w" is the name of the file here, not an open mode.
  h = CreateFile("w");
  ASSERT_TRUE(Num2File(h, 258));
  ASSERT_TRUE(Num3File(h, 16777215));
  CloseFile(h);
  EXPECT_EQ(ReadWhole(dir_ / "w"), std::string("\x01\x02\xff\xff\xff", 5));
}

TEST_F(ArchiveFormat, RandomNamesAreFreeAndCleanUpRemovesThem) {
  char name[9];
  CreateRandomName(name);
  ASSERT_EQ(std::strlen(name), 8u);
  for (char c : std::string(name)) EXPECT_TRUE(c >= 'A' && c <= 'Z');
  // Creating the file makes the first name taken, so the next call has to give another.
  WriteWhole(dir_ / name, "taken");
  char next[9];
  CreateRandomName(next);
  EXPECT_STRNE(next, name);
  // The copy that F8 extracts for viewing keeps the entry's extension, and a break (CleanUp)
  // removes it once it is recorded.
  std::string copy = std::string(name) + ".gif";
  WriteWhole(dir_ / copy, "picture");
  const int slot = platform::RegisterTemp((dir_ / copy).c_str());
  ASSERT_GE(slot, 0);
  CleanUp();
  EXPECT_FALSE(std::filesystem::exists(dir_ / copy));
  EXPECT_TRUE(std::filesystem::exists(dir_ / name));  // an unrecorded file stays
}
