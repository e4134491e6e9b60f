// Extracting entries: every type back byte for byte, and damaged or crafted archives refused
// without writing outside the current directory or leaving a partial file.
#include <gtest/gtest.h>

#include "ui/reporter.h"
#include "archive/store.h"
#include "archive_store_util.h"

using namespace velk;
using namespace velktest;

namespace {

class Extract : public StoreTest {
 protected:
  // Uses a fixture archive (copied, so the original is never written).
  void UseFixture(const std::string& name) {
    std::filesystem::copy_file(std::string(VELK_FIXTURES) + "/archive/" + name, dir_ / name);
    UseArchive(name);
    ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
  }
};

// Zero runs of every length, across chunk boundaries, among text that codes well and noise that
// does not: enough for several chunks of every type's size.
std::string MixedContent() {
  std::string s;
  std::string noise = NoiseBytes(40000, 5);
  for (int i = 0; i < 12; ++i) {
    s += std::string(static_cast<size_t>(i * 97 + 1), '\0');
    s += "The quick brown fox jumps over the lazy dog. ";
    s += noise.substr(static_cast<size_t>(i) * 3000, 5000);
    s += std::string(static_cast<size_t>(30000 - i * 511), '\0');
  }
  return s;
}

}  // namespace

TEST_F(Extract, EveryTypeComesBackByteForByte) {
  const std::string data = VELK_TESTDATA;
  struct Source {
    const char* entry;
    std::string content;
  } sources[] = {
      {"photo.bmp", ReadWhole(data + "/bmpsuite/g/rgb24.bmp")},
      {"photo.gif", ReadWhole(data + "/pillow/gif/hopper.gif")},
      {"photo.jpg", ReadWhole(data + "/libjpeg-turbo/testorig.jpg")},
      {"photo.pcx", ReadWhole(data + "/pillow/pcx/pil184.pcx")},
      {"photo.tga", ReadWhole(data + "/tga-truevision/utc24.tga")},
      {"photo.tif", ReadWhole(data + "/libtiff/images/tiff_with_subifd_chain.tif")},
      {"mixed.bmp", MixedContent()}, {"mixed.gif", MixedContent()}, {"mixed.jpg", MixedContent()},
      {"mixed.pcx", MixedContent()}, {"mixed.tga", MixedContent()}, {"mixed.tif", MixedContent()},
      {"empty.tif", ""},
  };
  WriteArchive(std::string("Velk1.1\0\0", 9));
  for (const auto& s : sources) {
    ASSERT_FALSE(s.content.empty() && std::string(s.entry) != "empty.tif") << s.entry;
    WriteWhole(dir_ / s.entry, s.content);
    ASSERT_EQ(AppendFileToArchive(s.entry, 1), 0) << s.entry;
  }
  const std::string archive = ArchiveBytes();
  ASSERT_EQ(OtherFiles(), std::vector<std::string>{});
  for (const auto& s : sources) {
    SCOPED_TRACE(s.entry);
    int index = IndexOf(s.entry);
    ASSERT_GE(index, 0);
    EXPECT_EQ(ExtractFileFromArchive(index), 0);
    EXPECT_EQ(ReadWhole(dir_ / s.entry), s.content);
  }
  EXPECT_EQ(OtherFiles().size(), std::size(sources));  // no temporary file is left
  EXPECT_EQ(ArchiveBytes(), archive);                   // the archive is only read
  EXPECT_EQ(Log(), "");
}

TEST_F(Extract, AFileOfTheSameNameIsReplaced) {
  WriteArchive(MakeArchive({{"cat.gif", RawStream("new cat", 60000), 7, ""}}));
  WriteWhole(dir_ / "cat.gif", "an older and longer cat");
  EXPECT_EQ(ExtractFileFromArchive(0), 0);
  EXPECT_EQ(ReadWhole(dir_ / "cat.gif"), "new cat");
}

// An entry named like the archive, extracted beside it, would put the entry in the archive's place.
TEST_F(Extract, TheArchiveItselfIsNeverReplaced) {
  UseArchive("cat.gif");
  WriteArchive(MakeArchive({{"cat.gif", RawStream("a cat", 60000), 5, ""}}));
  const std::string before = ArchiveBytes();
  EXPECT_EQ(ExtractFileFromArchive(0), 1);
  EXPECT_EQ(ArchiveBytes(), before);
  EXPECT_EQ(Log(), "cat.gif is the archive itself; it was not extracted.\n");
}

TEST_F(Extract, NamesThatAreNotPlainFileNamesAreRefused) {
  UseFixture("traversal.vlk");
  // Run from a directory below the test directory, so that "../escape.gi" would land in sight.
  std::filesystem::create_directory(dir_ / "here");
  ChangeDir inside(dir_ / "here");
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) ExtractFileFromArchive(i);
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "here"))
    if (e.path().filename() != "velk.log") made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"good.gif"});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.gi"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/velkabs"));
  EXPECT_EQ(ReadWhole(dir_ / "here" / "good.gif"), "hello, world");
  std::string log = ReadWhole(dir_ / "here" / "velk.log");
  for (const char* name : {"../escape.gi", "/tmp/velkabs", "..", ".", "sub\\x.gif"})
    EXPECT_NE(log.find(std::string("The archive entry \"") + name + "\" is not a plain file name; it was not extracted.\n"),
              std::string::npos)
        << name;
  EXPECT_NE(log.find("The archive entry \"\" is not a plain file name"), std::string::npos);  // the empty name
}

TEST_F(Extract, DamagedEntriesLeaveNoFileAndKeepAnExistingOne) {
  struct Case {
    const char* archive;
    const char* entry;
  } cases[] = {
      {"truncated.vlk", "short.gif"},   // data shorter than its stored size
      {"badchunks.vlk", "overrun.gif"},  // a chunk that runs past the entry's data
      {"badchunks.vlk", "badcode.gif"},  // a coded chunk that does not decode
      {"badchunks.vlk", "halfhead.gif"},  // the stream ends inside a chunk header
      {"wrongsize.vlk", "wrong.gif"},    // decodes to another size than the old size
      {"wrongsize.vlk", "wrongrle.bmp"},  // its zero runs stand for far more than the old size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    if (!std::filesystem::exists(dir_ / c.archive)) std::filesystem::copy_file(std::string(VELK_FIXTURES) + "/archive/" + c.archive, dir_ / c.archive);
    UseArchive(c.archive);
    ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);  // the directory itself is fine
    std::filesystem::remove(dir_ / "velk.log");
    int index = IndexOf(c.entry);
    ASSERT_GE(index, 0);
    // With no file of that name, none appears; an existing one keeps its bytes.
    EXPECT_EQ(ExtractFileFromArchive(index), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / c.entry));
    WriteWhole(dir_ / c.entry, "keep me");
    EXPECT_EQ(ExtractFileFromArchive(index), 1);
    EXPECT_EQ(ReadWhole(dir_ / c.entry), "keep me");
    std::filesystem::remove(dir_ / c.entry);
    EXPECT_NE(Log(), "");
  }
  // No temporary file is left (OtherFiles leaves out the current archive, wrongsize.vlk).
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"badchunks.vlk", "truncated.vlk"}));
  // The damage is the entry's own: a sound entry of the same archive comes out.
  UseArchive("wrongsize.vlk");
  ASSERT_EQ(ReadArchiveInfo(szChosenArchiveFile), 0);
  EXPECT_EQ(ExtractFileFromArchive(IndexOf("right.tif")), 0);
  EXPECT_EQ(ReadWhole(dir_ / "right.tif"), std::string("AB\0\0\0C", 6));
}

TEST_F(Extract, UnderAnotherNameLeavesTheEntrysNameAlone) {
  WriteArchive(MakeArchive({{"cat.gif", RawStream("stored cat", 60000), 10, ""}}));
  WriteWhole(dir_ / "cat.gif", "my own cat");
  EXPECT_EQ(ExtractEntryAs(0, "VIEWCOPY.gif"), 0);
  EXPECT_EQ(ReadWhole(dir_ / "VIEWCOPY.gif"), "stored cat");
  EXPECT_EQ(ReadWhole(dir_ / "cat.gif"), "my own cat");
}

TEST_F(Extract, TheProgressRowEndsNearColumn55) {
  struct Case {
    const char* name;
    std::string content;
    int lastMark;  // the last column of row 12 with a mark
  } cases[] = {
      // Start 30: marks at 25 to 54 at once, one more for the single chunk.
      {"cat.gif", NoiseBytes(1000), 55},
      // Start 30 - 3 = 27 from the old size, but the zero-run form is a single chunk: 25 to 52,
      // then the row is completed to 54 after the reverse pass.
      {"zeros.tga", std::string(90000, '\0'), 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(std::string("Velk1.1\0\0", 9));
    WriteWhole(dir_ / c.name, c.content);
    ASSERT_EQ(AppendFileToArchive(c.name, 1), 0);
    platform::InstallHeadless();
    ASSERT_EQ(ExtractFileFromArchive(IndexOf(c.name)), 0);
    const auto& screen = platform::GetConsole().screen;
    EXPECT_NE(screen.RowText(11).find("PROGRESS"), std::string::npos);
    for (int column = 25; column <= 56; ++column)
      EXPECT_EQ(screen.At(12, column).ch == 219, column <= c.lastMark) << column;
    EXPECT_EQ(ReadWhole(dir_ / c.name), c.content);
    std::filesystem::remove(dir_ / c.name);
  }
}

TEST_F(Extract, ADamagedChunkInTheMiddleIsFoundWithAndWithoutThreads) {
  // The command-line modes decode the chunks of an entry side by side, the screen one after
  // another: both come to the same bytes, and both refuse a chunk whose code table is broken.
  const std::string content = MixedContent();
  WriteArchive(std::string("Velk1.1\0\0", 9));
  WriteWhole(dir_ / "mixed.pcx", content);
  ASSERT_EQ(AppendFileToArchive("mixed.pcx", 1), 0);
  std::string bytes = ArchiveBytes();
  // Find the coded chunks; zero the table of the middle one.
  std::vector<size_t> coded;
  for (size_t at = 48; at < bytes.size();) {
    size_t length = static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    if (bytes[at + 2] != 0) coded.push_back(at);
    at += 3 + length;
  }
  ASSERT_GE(coded.size(), 4u);
  const std::string good = bytes;
  size_t middle = coded[coded.size() / 2];
  std::fill(bytes.begin() + static_cast<long>(middle) + 3 + 3, bytes.begin() + static_cast<long>(middle) + 3 + 40, '\0');
  for (int screen : {1, 0}) {
    SCOPED_TRACE(screen);
    SetRunMode(static_cast<int16_t>(screen));
    WriteWhole(ArchivePath(), good);
    ASSERT_EQ(ExtractFileFromArchive(0), 0);
    EXPECT_TRUE(ReadWhole(dir_ / "mixed.pcx") == content);
    std::filesystem::remove(dir_ / "mixed.pcx");
    WriteWhole(ArchivePath(), bytes);
    if (screen == 0) platform::InstallHeadless().keys.push_back(' ');  // answers the error box
    EXPECT_EQ(ExtractFileFromArchive(0), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "mixed.pcx"));
  }
  SetRunMode(1);
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{});
}
