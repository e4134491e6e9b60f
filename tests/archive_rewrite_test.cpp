// Deleting entries, setting descriptions and creating archives, checked on the archive's bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "archive/lock.h"
#include "archive/rewrite.h"
#include "archive/store.h"
#include "archive_store_util.h"

using namespace velk;
using namespace velktest;

namespace {

// Runs the archive rewriting functions on a real archive of three entries and compares the
// resulting file byte for byte with one built by MakeArchive. SetUp writes that archive before
// each test. A test then marks entries in CurrentArchive, the global directory in memory, and
// DeleteMarkedEntries acts on the marks. Directory and file are separate state, so several tests
// check both, and a test that replaces the file with WriteWhole leaves the directory as it was
// until ReadArchiveInfo runs.
class Rewrite : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Listed in file order, which differs from the name order of CurrentArchive, so a mix-up of
    // the two shows. The last description fills all 20 bytes of its field and leaves no room for a
    // terminator.
    entries_ = {{"c.gif", RawStream("first in the file", 60000), 17, "third by name"},
                {"a.bmp", RawStream("second", 30000), 6, ""},
                {"b.tif", RawStream("third in the file", 27000), 17, "12345678901234567890"}};
    WriteArchive(MakeArchive(entries_));
  }
  void Mark(std::initializer_list<const char*> names) {
    // Marks exist in memory only. Reading the directory again before the delete would lose the
    // selection.
    for (const char* n : names) CurrentArchive[IndexOf(n)].cMark = 1;
  }
  std::vector<TestEntry> entries_;
};

}  // namespace

TEST_F(Rewrite, DeletingNothingRewritesTheSameEntriesAndDropsTrailingBytes) {
  WriteWhole(ArchivePath(), MakeArchive(entries_) + "bytes after the last counted entry");
  // The file was replaced behind the directory's back, so it is read again before the delete.
  ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
  EXPECT_EQ(DeleteMarkedEntries(), 0);
  EXPECT_EQ(ArchiveBytes(), MakeArchive(entries_));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
  EXPECT_EQ(Log(), "");
}

TEST_F(Rewrite, DeletingEverythingLeavesTheEmptyArchive) {
  Mark({"a.bmp", "b.tif", "c.gif"});
  EXPECT_EQ(DeleteMarkedEntries(), 0);
  // The length is given because the two count bytes are zeros, at which a plain C string would
  // end.
  EXPECT_EQ(ArchiveBytes(), std::string("Velk1.1\0\0", 9));
  EXPECT_EQ(iNumberOfArchiveFiles, 0);
}

TEST_F(Rewrite, DeletingFromTheMiddleKeepsTheOrderAndMovesTheData) {
  Mark({"a.bmp"});
  EXPECT_EQ(DeleteMarkedEntries(), 0);
  EXPECT_EQ(ArchiveBytes(), MakeArchive({entries_[0], entries_[2]}));
  ASSERT_EQ(iNumberOfArchiveFiles, 2);
  EXPECT_STREQ(CurrentArchive[0].szName, "b.tif");
  // The 9 bytes of signature and count, c.gif's 39-byte header and its data, then b.tif's own
  // 39-byte header: a record's offset points at its data, not at its header.
  EXPECT_EQ(CurrentArchive[0].lOffset, static_cast<int32_t>(9 + 39 + entries_[0].stored.size() + 39));
  EXPECT_EQ(CurrentArchive[0].cMark, 0);
  EXPECT_STREQ(CurrentArchive[0].szDescription, "12345678901234567890");
}

TEST_F(Rewrite, UnderTheCommandsLockTheDirectoryInMemoryIsTheNewArchives) {
  // A command that read the directory under its own lock keeps it after the delete instead of
  // reading the new archive again: it must be exactly what reading the new archive gives.
  const std::vector<std::vector<const char*>> cases = {{"c.gif"}, {"a.bmp"}, {"b.tif"}, {"c.gif", "b.tif"}, {}};
  for (bool format2 : {false, true}) {
    for (const auto& names : cases) {
      SCOPED_TRACE(std::string(format2 ? "format 2, " : "format 1.1, ") + std::to_string(names.size()));
      // Each case starts from the full 1.1 archive, as the case before it deleted entries or
      // converted the file.
      WriteWhole(ArchivePath(), MakeArchive(entries_));
      ArchiveLock lock;
      ASSERT_EQ(lock.Acquire(ArchivePath(), ArchiveLock::Mode::kExclusive), ArchiveLock::Result::kLocked);
      if (format2) {
        ASSERT_EQ(ConvertToFormat2(lock, ArchivePath()), 0);
      } else {
        ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
      }
      ASSERT_TRUE(lock.DirectoryRead());
      for (const char* n : names) CurrentArchive[IndexOf(n)].cMark = 1;
      ASSERT_EQ(DeleteMarkedEntries(), 0);
      EXPECT_TRUE(lock.DirectoryRead());
      // MakeArchive builds the 1.1 layout, so format 2 is checked only through the directory
      // fields below.
      if (!format2) {
        std::vector<TestEntry> left;
        for (const TestEntry& e : entries_)
          if (std::find(names.begin(), names.end(), e.name) == names.end()) left.push_back(e);
        EXPECT_EQ(ArchiveBytes(), MakeArchive(left));
      }
      // A copy, since the next ReadArchiveInfo refills CurrentArchive. Only the first
      // iNumberOfArchiveFiles records count.
      const std::vector<FileRecord> kept(CurrentArchive.begin(), CurrentArchive.begin() + iNumberOfArchiveFiles);
      lock.Release();
      ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
      ASSERT_EQ(iNumberOfArchiveFiles, static_cast<int>(3 - names.size()));
      for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
        const FileRecord& a = kept[static_cast<size_t>(i)];
        const FileRecord& b = CurrentArchive[static_cast<size_t>(i)];
        SCOPED_TRACE(b.szName);
        EXPECT_STREQ(a.szName, b.szName);
        EXPECT_EQ(a.sLongName, b.sLongName);
        EXPECT_EQ(a.lHeader, b.lHeader);
        EXPECT_EQ(a.lOffset, b.lOffset);
        EXPECT_EQ(a.lNewSize, b.lNewSize);
        EXPECT_EQ(a.lOldSize, b.lOldSize);
        EXPECT_EQ(a.sDescription, b.sDescription);
        EXPECT_EQ(a.ullStoredChecksum, b.ullStoredChecksum);
        // Looks at the kept record: a mark left in it would select that entry in the next delete.
        EXPECT_EQ(a.cMark, 0);
      }
    }
  }
}

TEST_F(Rewrite, AnInvalidArchiveIsLeftAsItWas) {
  // 58 bytes: the first header is whole, but only 10 bytes of its data follow.
  const std::string cut = MakeArchive(entries_).substr(0, 9 + 39 + 10);  // first entry's data cut short
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut data", cut},
               {"cut name", MakeArchive(entries_).substr(0, 9 + 5)},
               {"signature", "Vexk1.1" + MakeArchive(entries_).substr(7)},
               {"no count", "Velk1.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the log would still hold the previous case's message and the exact comparison
    // below would fail.
    std::filesystem::remove(dir_ / "velk.log");
    WriteWhole(ArchivePath(), c.bytes);
    CurrentArchive[0].cMark = 1;
    EXPECT_EQ(DeleteMarkedEntries(), 1);
    EXPECT_EQ(ArchiveBytes(), c.bytes);
    EXPECT_EQ(Log(), ArchivePath() + " is an invalid Velk archive\n");
    EXPECT_EQ(OtherFiles(), std::vector<std::string>{});  // the new archive was removed
  }
}

TEST_F(Rewrite, TheNewArchiveIsMadeBesideTheOld) {
  // The archive in its own directory, the current directory elsewhere: nothing is written here.
  std::filesystem::create_directory(dir_ / "home");
  UseArchive("home/pics.vlk");
  WriteArchive(MakeArchive(entries_));
  // Set to a mode of its own, so that the check at the end shows the new file took over the old
  // one's permissions.
  std::filesystem::permissions(ArchivePath(), std::filesystem::perms(0640));
  std::filesystem::create_directory(dir_ / "work");
  ChangeDir work(dir_ / "work");
  Mark({"c.gif"});
  EXPECT_EQ(DeleteMarkedEntries(), 0);
  EXPECT_EQ(ArchiveBytes(), MakeArchive({entries_[1], entries_[2]}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "work"));
  // One name in the folder means that no temporary file stayed beside the archive.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "home"), {}), 1);
  EXPECT_EQ(std::filesystem::status(ArchivePath()).permissions(), std::filesystem::perms(0640));
}

TEST_F(Rewrite, ADescriptionChangesExactlyItsTwentyBytes) {
  const std::string before = ArchiveBytes();
  struct Case {
    const char* entry;
    const char* text;
  } cases[] = {{"a.bmp", "12345678901234567890"}, {"b.tif", "short"}, {"c.gif", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // Looked up in each round, because the directory is read again at the end of the one before.
    int index = IndexOf(c.entry);
    const std::string old = ArchiveBytes();
    ASSERT_EQ(SetDescription(index, c.text), 0);
    const std::string now = ArchiveBytes();
    ASSERT_EQ(now.size(), old.size());
    // The description is the last 20 bytes of the header, directly before the entry's data.
    size_t field = static_cast<size_t>(CurrentArchive[index].lOffset) - 20;
    EXPECT_EQ(now.substr(0, field), old.substr(0, field));
    EXPECT_EQ(now.substr(field + 20), old.substr(field + 20));
    std::string expected(c.text);
    // "short" becomes 5 letters and 15 zeros, so nothing of the longer text it replaces may
    // remain. The 20-character text is stored without a terminator.
    expected.resize(20, '\0');
    EXPECT_EQ(now.substr(field, 20), expected);
    // Read back as it was set, in the file and in memory.
    EXPECT_STREQ(CurrentArchive[index].szDescription, c.text);
    ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
    EXPECT_STREQ(CurrentArchive[IndexOf(c.entry)].szDescription, c.text);
  }
  EXPECT_EQ(ArchiveBytes().size(), before.size());
}

TEST_F(Rewrite, ADescriptionIsNotWrittenIntoAnArchiveThatChanged) {
  // The directory in memory no longer matches the file: nothing is written.
  const std::string other = MakeArchive({{"zzzzzz.gif", RawStream(std::string(200, 'z'), 60000), 200, ""}});
  WriteWhole(ArchivePath(), other);
  EXPECT_EQ(SetDescription(IndexOf("b.tif"), "overwrites data"), 1);
  EXPECT_EQ(ArchiveBytes(), other);
  // The refused text must not show up in memory either.
  EXPECT_STREQ(CurrentArchive[IndexOf("b.tif")].szDescription, "12345678901234567890");
}

TEST_F(Rewrite, CreatingWritesTheNineByteArchive) {
  EXPECT_EQ(CreateArchiveFile((dir_ / "photos.vlk").c_str()), 0);
  EXPECT_EQ(ReadWhole(dir_ / "photos.vlk"), std::string("Velk1.1\0\0", 9));
  EXPECT_EQ(CreateArchiveFile((dir_ / "missing" / "photos.vlk").c_str()), 1);
  // The log holds this one line, so the successful creation before it logged nothing.
  EXPECT_EQ(Log(), "Can't create " + (dir_ / "missing" / "photos.vlk").string() + ".\n");
}
