// Archives of format 2, made and read by the built program and judged by the reader written from
// docs/archive-format.md: a folder of real picture names goes in and comes out exactly; an archive
// stays format 1.1 while everything fits it; every damage is caught; hostile archives are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive/verify.h"
#include "archive_doc_reader.h"
#include "archive_store_util.h"
#include "process_util.h"
#include "shell_command.h"

namespace {

using namespace velktest;
using velk::testing_support::Shell;
using velk::testing_support::ShellQuote;

// Modification times that tests set and expect back, in nanoseconds.
void SetTime(const std::filesystem::path& p, int64_t ns) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}
int64_t TimeOf(const std::filesystem::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// A 24-bit BMP of width x height: rows of a gradient with some noise, as a photo compresses.
std::string Bmp(int width, int height) {
  const uint32_t row = static_cast<uint32_t>((width * 3 + 3) / 4 * 4), pixels = row * static_cast<uint32_t>(height);
  std::string b(54, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, 54 + pixels, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4), put(26, 1, 2), put(28, 24, 2), put(34, pixels, 4);
  b.resize(54 + pixels);
  std::mt19937 noise(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x)
      b[54 + static_cast<size_t>(y) * row + static_cast<size_t>(x)] = static_cast<char>((x / 3 + y) / 16 + (noise() & 3));
  return b;
}

class Format2 : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::string out = Shell("cd " + ShellQuote(dir_.path().string()) + " && " + ShellQuote(VELK_TOOL_velkdemo) +
                            " pictures . 2>&1; echo \"exit $?\"");
    ASSERT_NE(out.find("exit 0"), std::string::npos) << out;
  }
  RunResult Velk(const std::vector<std::string>& args, const std::filesystem::path& in = {}) {
    return velktest::Run(VELK_BINARY, args, in.empty() ? dir_.path() : in);
  }
  std::string Demo(const std::string& name) { return ReadWhole(dir_ / "pictures" / name); }
  // The archive `name` of the test folder as the document's reader reads it; it must be valid and
  // of `format` (1 or 2).
  velkdoc::Archive ReadBack(const std::string& name, int format) {
    velkdoc::Archive read = velkdoc::ReadArchive(ReadWhole(dir_ / name));
    EXPECT_TRUE(read.valid) << read.problem;
    EXPECT_EQ(read.format, format);
    return read;
  }
  // The pictures of the demo folder under the names of a camera and a desktop.
  std::map<std::string, std::string> PhotoFolder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files = {
        {"IMG_20240105_123456.jpg", Demo("sunset.jpg")}, {"Holiday 2024.gif", Demo("plasma.gif")},
        {"scan.final.tif", Demo("lineart.tif")},         {"photo_01.jpeg", Demo("sunset.jpg")},
        {"größe123.gif", Demo("mandel.gif")},            {"Cat.jpg", Demo("sunset.jpg")},
        {"cat.JPG", Demo("sunset.jpg") + "x"},          {"lower.bmp", Demo("bars.bmp")}};
    std::filesystem::create_directories(folder);
    int64_t t = 1704458096123456789;  // 2024-01-05 12:34:56.123456789
    for (const auto& [name, bytes] : files) {
      WriteWhole(folder / name, bytes);
      SetTime(folder / name, t += 86400000000123);
    }
    return files;
  }
};

TEST_F(Format2, APhotoFolderComesBackExactlyWithNamesCaseAndTimes) {
  const auto files = PhotoFolder(dir_ / "photos");
  // Many entries and one large photo: past both limits of format 1.1.
  std::map<std::string, std::string> all = files;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "Frame " + std::to_string(i) + ".gif";
    all[name] = Demo("plasma.gif");
    WriteWhole(dir_ / "photos" / name, all[name]);
  }
  all["Big Photo.bmp"] = Bmp(2400, 2340);  // just past 16,777,215 bytes
  WriteWhole(dir_ / "photos" / "Big Photo.bmp", all["Big Photo.bmp"]);
  ASSERT_GT(all["Big Photo.bmp"].size(), 16777215u);

  // Velk's own pattern search finds the names as they are on disk.
  RunResult added = Velk({"-q", "-a", "photos.vlk", "photos/*"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string said = "photos.vlk now uses archive format 2; Velk 1.1 cannot read it.";
  EXPECT_EQ(added.out.find(said), added.out.rfind(said));  // said once
  EXPECT_NE(added.out.find(said), std::string::npos) << added.out;
  size_t announced = 0;  // each file announced once, also the one that made the archive format 2
  for (size_t at = added.out.find("Adding "); at != std::string::npos; at = added.out.find("Adding ", at + 1))
    ++announced;
  EXPECT_EQ(announced, all.size());

  const velkdoc::Archive read = ReadBack("photos.vlk", 2);
  ASSERT_EQ(read.entries.size(), all.size());
  for (const auto& e : read.entries) {
    ASSERT_TRUE(all.count(e.name)) << e.name;
    EXPECT_TRUE(e.file == all.at(e.name)) << e.name;
    EXPECT_EQ(e.flags, 3) << e.name;
    if (files.count(e.name)) {
      EXPECT_EQ(e.modified, TimeOf(dir_ / "photos" / e.name)) << e.name;
    }
  }

  RunResult tested = Velk({"-q", "-t", "photos.vlk"});
  EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("photos.vlk: 309 entries tested, all sound (archive format 2, checksums checked)"),
            std::string::npos) << tested.out.substr(tested.out.size() - 300);
  RunResult listed = Velk({"-la", "photos.vlk"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("IMG_20240105_123456.jpg"), std::string::npos);
  EXPECT_NE(listed.out.find("Archive format 2 (Velk 1.1 cannot read it), 309 entries."), std::string::npos);

  std::filesystem::create_directory(dir_ / "out");
  RunResult extracted = Velk({"-q", "-x", "../photos.vlk"}, dir_ / "out");
  ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
  size_t n = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir_ / "out")) {
    const std::string name = f.path().filename().string();
    ASSERT_TRUE(all.count(name)) << name;
    EXPECT_TRUE(ReadWhole(f.path()) == all.at(name)) << name;
    EXPECT_EQ(TimeOf(f.path()), TimeOf(dir_ / "photos" / name)) << name;
    ++n;
  }
  EXPECT_EQ(n, all.size());
}

TEST_F(Format2, AnArchiveStaysFormat11WhileEverythingFitsIt) {
  WriteWhole(dir_ / "a.gif", Demo("plasma.gif"));
  WriteWhole(dir_ / "b_1.bmp", Demo("bars.bmp"));
  WriteWhole(dir_ / "Long Name.gif", Demo("mandel.gif"));
  ASSERT_EQ(Velk({"-a", "p.vlk", "a.gif", "b_1.bmp"}).exitCode, 0);
  const std::string before = ReadWhole(dir_ / "p.vlk");
  EXPECT_EQ(before.substr(0, 9), std::string("Velk1.1\0\2", 9));
  velkdoc::Archive read = ReadBack("p.vlk", 1);

  // Kept in 1.1, what does not fit is refused as before and the archive keeps its bytes.
  RunResult kept = Velk({"-a", "--format=1.1", "p.vlk", "Long*"});
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_NE(kept.err.find("names in an archive have at most 12 characters"), std::string::npos) << kept.err;
  EXPECT_EQ(ReadWhole(dir_ / "p.vlk"), before);
  EXPECT_EQ(Velk({"-a", "--format=3", "p.vlk", "a.gif"}).exitCode, 2);

  // The first file that does not fit makes it format 2, the entries before kept as they were.
  ASSERT_EQ(Velk({"-a", "p.vlk", "Long*"}).exitCode, 0);
  read = ReadBack("p.vlk", 2);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0].name, "a.gif");
  EXPECT_TRUE(read.entries[0].file == Demo("plasma.gif"));
  EXPECT_EQ(read.entries[0].flags, 1);  // its checksum now, no time (format 1.1 kept none)
  EXPECT_EQ(read.entries[1].type, 0);
  EXPECT_EQ(read.entries[2].name, "Long Name.gif");
  // And it is never written back as 1.1.
  EXPECT_EQ(Velk({"-a", "--format=1.1", "p.vlk", "a.gif"}).exitCode, 1);
  ASSERT_EQ(Velk({"-d", "p.vlk", "Long*"}).exitCode, 0);
  EXPECT_EQ(ReadBack("p.vlk", 2).entries.size(), 2u);
}

TEST_F(Format2, DescriptionsAreSetInPlaceWithTheHeadersChecksum) {
  WriteArchive(std::string("Velk1.1\0\0", 9));
  WriteWhole(dir_ / "Sunset Photo.jpg", Demo("sunset.jpg"));
  WriteWhole(dir_ / "b.gif", Demo("plasma.gif"));
  ASSERT_EQ(velk::AppendFileToArchive("Sunset Photo.jpg", 0), 0);
  ASSERT_EQ(velk::AppendFileToArchive("b.gif", 0), 0);
  const std::string before = ArchiveBytes();
  ASSERT_EQ(velk::EntryName(velk::CurrentArchive[1]), "b.gif");  // "S" sorts before "b"
  const int64_t header = velk::CurrentArchive[1].lHeader, data = velk::CurrentArchive[1].lOffset;
  ASSERT_EQ(velk::SetDescription(1, "Strand, Abend"), 0);
  const std::string after = ArchiveBytes();
  ASSERT_EQ(after.size(), before.size());
  velkdoc::Archive read = velkdoc::ReadArchive(after);
  ASSERT_TRUE(read.valid) << read.problem;
  EXPECT_EQ(read.entries[0].description, "");
  EXPECT_EQ(read.entries[1].description, "Strand, Abend");
  ASSERT_EQ(velk::ReadArchiveInfo(velk::szChosenArchiveFile), 0);
  EXPECT_EQ(velk::CurrentArchive[1].sDescription, "Strand, Abend");
  // Only the header of that entry changed.
  std::vector<size_t> changed;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(i);
  ASSERT_FALSE(changed.empty());
  EXPECT_GE(static_cast<int64_t>(changed.front()), header + 27);
  EXPECT_LT(static_cast<int64_t>(changed.back()), data);
}

// Single-bit flips anywhere in the stored data of the entries: -t finds every one, and -x never
// writes a file other than the one added.
TEST_F(Format2, EveryFlippedBitOfTheStoredDataIsCaught) {
  WriteArchive(std::string("Velk1.1\0\0", 9));
  const std::map<std::string, std::string> files = {{"Raw Photo.jpg", Demo("sunset.jpg")},
                                                    {"Coded Picture.bmp", Demo("bars.bmp")},
                                                    {"Drawing.gif", Demo("plasma.gif")},
                                                    {"Scan.tif", Demo("lineart.tif")}};
  for (const auto& [name, bytes] : files) {
    WriteWhole(dir_ / name, bytes);
    ASSERT_EQ(velk::AppendFileToArchive(name.c_str(), 0), 0);
    std::filesystem::remove(dir_ / name);
  }
  const std::string sound = ArchiveBytes();
  std::vector<std::pair<int64_t, int64_t>> data;  // where each entry's stored data lies
  for (int i = 0; i < velk::iNumberOfArchiveFiles; ++i)
    data.push_back({velk::CurrentArchive[i].lOffset, velk::CurrentArchive[i].lNewSize});
  int64_t total = 0;
  for (const auto& d : data) total += d.second;

  std::mt19937_64 pick(25);
  // The files are extracted where syncing them costs nothing, when there is such a place.
  std::filesystem::path out = dir_ / "out";
  char shm[] = "/dev/shm/velktest-XXXXXX";
  if (std::filesystem::is_directory("/dev/shm") && mkdtemp(shm)) out = shm;
  std::filesystem::create_directories(out);
  struct Remove {
    std::filesystem::path p;
    ~Remove() { std::filesystem::remove_all(p); }
  } remove{out};
  ChangeDir into(out);
  for (int flip = 0; flip < 200; ++flip) {
    SCOPED_TRACE(flip);
    int64_t at = static_cast<int64_t>(pick() % static_cast<uint64_t>(total));
    size_t k = 0;
    while (at >= data[k].second) at -= data[k++].second;
    std::string bytes = sound;
    bytes[static_cast<size_t>(data[k].first + at)] ^= static_cast<char>(1 << (pick() % 8));
    WriteWhole(ArchivePath(), bytes);

    // -t: the walk and each entry's verdict.
    velk::WalkedDirectory walked;
    std::string problem;
    const int fd = velk::OpenRead(ArchivePath().c_str());
    ASSERT_TRUE(velk::WalkDirectory(fd, static_cast<int64_t>(bytes.size()), &walked, &problem));
    velk::EntryVerifier verifier;
    int bad = 0;
    for (size_t e = 0; e < walked.entries.size(); ++e) {
      std::string details;
      bad += !verifier.Verify(fd, walked.format, walked.entries[e], walked.offsets[e], &details).empty();
    }
    velk::CloseFile(fd);
    EXPECT_EQ(bad, 1);

    // -x: every entry, written or refused, never a wrong file.
    ASSERT_EQ(velk::ReadArchiveInfo(velk::szChosenArchiveFile), 0);
    int failed = 0;
    for (int e = 0; e < velk::iNumberOfArchiveFiles; ++e) failed += velk::ExtractFileFromArchive(e) != 0;
    EXPECT_LE(failed, 1);  // a flip the decoder never reads gives the right file
    for (const auto& f : std::filesystem::directory_iterator(out)) {
      const std::string name = f.path().filename().string();
      if (name == "velk.log") continue;
      ASSERT_TRUE(files.count(name)) << name;
      EXPECT_TRUE(ReadWhole(f.path()) == files.at(name)) << name;
      std::filesystem::remove(f.path());
    }
  }
}

// A format-2 archive made from parts, each lie signed with a right checksum where the lie is not
// in the checksum itself, so that the checks behind the checksums are reached.
std::string Big(uint64_t v, int n) {
  std::string s(static_cast<size_t>(n), '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) s[static_cast<size_t>(i)] = static_cast<char>(v);
  return s;
}
std::string Head(uint64_t count, uint16_t version = 2) {
  std::string h = std::string("\x89VLK\r\n\x1a\n", 8) + Big(version, 2) + std::string(6, '\0') + Big(count, 8);
  return h + Big(XXH3_64bits(h.data(), h.size()), 8);
}
struct Part {
  std::string name;
  std::string file;  // kept raw, one chunk
  int64_t storedSize = -1, oldSize = -1;
  int nameLength = -1, descriptionLength = 0;
  bool badChecksum = false;
};
std::string Entry(const Part& p) {
  const std::string stored = std::string(1, static_cast<char>(p.file.size() & 0xFF)) +
                             static_cast<char>(p.file.size() >> 8) + '\0' + p.file;
  std::string h = Big(p.storedSize == -1 ? stored.size() : static_cast<uint64_t>(p.storedSize), 8) +
                  Big(p.oldSize == -1 ? p.file.size() : static_cast<uint64_t>(p.oldSize), 8) + Big(0, 8) + Big(1, 2) +
                  '\x01' + static_cast<char>(p.descriptionLength) +
                  static_cast<char>(p.nameLength < 0 ? p.name.size() : static_cast<size_t>(p.nameLength)) +
                  std::string(3, '\0') + Big(XXH3_64bits(p.file.data(), p.file.size()), 8) +
                  Big(XXH3_64bits(stored.data(), stored.size()), 8) + std::string(80, '\0') + p.name;
  return h + Big(XXH3_64bits(h.data(), h.size()) ^ (p.badChecksum ? 1 : 0), 8) + stored;
}

TEST_F(Format2, HostileArchivesAreRefusedAndNothingIsWrittenOutside) {
  const std::string gif = Demo("plasma.gif").substr(0, 30000);
  const Part good{"Good One.gif", gif};
  auto with = [&](const Part& p) { return Head(2) + Entry(good) + Entry(p); };
  struct Case {
    const char* what;
    std::string bytes;
    bool listed;  // the directory reads, and only the bad entry is refused
  } cases[] = {
      {"unknown version", Head(0, 3), false},
      {"header checksum", Head(1).replace(20, 1, "\x07") + Entry(good), false},
      {"count beyond the entries", Head(1000000) + Entry(good), false},
      {"count of 2^63", Head(uint64_t{1} << 63) + Entry(good), false},
      {"entry header checksum", with({"Bad.gif", gif, -1, -1, -1, 0, true}), false},
      {"name length 0", with({"Bad.gif", gif, -1, -1, 0}), false},
      {"name length past the end", Head(1) + Entry({"Bad.gif", gif, -1, -1, 255}).substr(0, 200), false},
      {"description length 81", with({"Bad.gif", gif, -1, -1, -1, 81}), false},
      {"stored size past the end", with({"Bad.gif", gif, int64_t{1} << 40}), true},
      {"stored size near 2^64", with({"Bad.gif", gif, -2}), false},
      {"old size too large", with({"Bad.gif", gif, -1, int64_t{1} << 40}), true},
      {"old size too small", with({"Bad.gif", gif, -1, 5}), true},
      {"duplicate names", with(good), false},
      {"a slash", with({"../../escape.gif", gif}), true},
      {"dot dot", with({"..", gif}), true},
      {"control bytes", with({"bell\a.gif", gif}), true},
      {"invalid UTF-8", with({"bad\xff\xfe.gif", gif}), true},
  };
  const std::filesystem::path out = dir_ / "deep" / "out";
  std::filesystem::create_directories(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWhole(dir_ / "x.vlk", c.bytes);
    RunResult x = Velk({"-x", "../../x.vlk"}, out);
    EXPECT_EQ(x.exitCode, 1) << x.out << x.err;
    EXPECT_FALSE(x.err.empty());
    RunResult t = Velk({"-t", "x.vlk"});
    EXPECT_EQ(t.exitCode, 1) << t.out;
    // Nothing but the good entry (where the directory reads) ever lands, and only inside.
    std::vector<std::string> made;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir_ / "deep")) made.push_back(f.path().filename().string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {"out"};
    if (c.listed) expected.push_back("Good One.gif");
    made.erase(std::remove_if(made.begin(), made.end(), [](const std::string& n) { return n == "velk.log" || n[0] == '.'; }),
               made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
    if (c.listed) {
      EXPECT_TRUE(ReadWhole(out / "Good One.gif") == gif);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.gif"));
    for (const auto& f : std::filesystem::directory_iterator(out)) std::filesystem::remove_all(f.path());
  }
}

TEST_F(Format2, AnArchiveCutAtEveryByteReadsAsItsWholeEntriesOrNotAtAll) {
  const std::string a = Demo("plasma.gif").substr(0, 300), b = Demo("sunset.jpg").substr(0, 200);
  const std::string whole = Head(2) + Entry({"First.gif", a}) + Entry({"Second.jpg", b});
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<velk::FileRecord> records;
    int32_t count = 0;
    velk::DirectoryStatus status =
        velk::ParseDirectory(reinterpret_cast<const uint8_t*>(whole.data()), cut, records, &count);
    ASSERT_LE(static_cast<size_t>(count), records.size());
    // Valid only once both headers are in (the last entry's data may be cut, as in format 1.1).
    EXPECT_EQ(status == velk::DirectoryStatus::kValid, cut >= whole.size() - b.size() - 3) << cut;
    EXPECT_EQ(velkdoc::ReadArchive(whole.substr(0, cut)).valid, false) << cut;
  }
  EXPECT_TRUE(velkdoc::ReadArchive(whole).valid);
}

}  // namespace

namespace {

// An archive of two names (hard links): appends go into the one file; a rewrite (a delete, or
// the change to format 2) would give the new archive one name only, so it is refused, and an add
// through one name with a delete through the other never leaves the names with two archives.
TEST_F(Format2, AnArchiveOfTwoNamesIsNeverSplit) {
  WriteWhole(dir_ / "a.gif", Demo("plasma.gif"));
  WriteWhole(dir_ / "b.gif", Demo("mandel.gif"));
  WriteWhole(dir_ / "Long Name.gif", Demo("mandel.gif"));
  ASSERT_EQ(Velk({"-a", "one.vlk", "a.gif"}).exitCode, 0);
  std::filesystem::create_hard_link(dir_ / "one.vlk", dir_ / "two.vlk");
  auto same = [&] { return std::filesystem::equivalent(dir_ / "one.vlk", dir_ / "two.vlk"); };

  RunResult d = Velk({"-d", "two.vlk", "a.gif"});
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_EQ(d.err, "velk: two.vlk has more than one name (hard links), and a rewritten archive would take only "
                   "one of them; the archive is unchanged.\n");
  RunResult converted = Velk({"-a", "one.vlk", "Long*"});
  EXPECT_EQ(converted.exitCode, 1);
  EXPECT_NE(converted.err.find("has more than one name"), std::string::npos) << converted.err;
  EXPECT_EQ(ReadWhole(dir_ / "one.vlk").substr(0, 7), "Velk1.1");

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string entry = "c";
    entry += std::to_string(round);
    entry += ".gif";
    WriteWhole(dir_ / entry, Demo("plasma.gif"));
    pid_t child = fork();
    if (child == 0) {
      velktest::Run(VELK_BINARY, {"-d", "two.vlk", "b.gif"}, dir_.path());
      _exit(0);
    }
    EXPECT_EQ(Velk({"-a", "one.vlk", entry}).exitCode, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(same());
    EXPECT_TRUE(velkdoc::ReadArchive(ReadWhole(dir_ / "two.vlk")).valid);
    EXPECT_NE(ReadWhole(dir_ / "two.vlk").find(entry), std::string::npos);
  }
}

}  // namespace

namespace {

// In the named-temporary mode, a temporary left by a run that was killed while it made a new
// archive is swept by the next run that writes in the folder, a new archive's or any other.
TEST_F(Format2, LeftoverTemporariesAreSweptByTheNextWriter) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string leftover = "velk-tmp-" + std::to_string(gone) + "-ABCDEFGH";
  WriteWhole(dir_ / "a.gif", Demo("plasma.gif"));
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"-a", "new.vlk", "a.gif"}, std::vector<std::string>{"-x", "new.vlk"}}) {
    WriteWhole(dir_ / leftover, "half an archive");
    RunResult r = velktest::Run(VELK_BINARY, run, dir_.path(), {"VELK_TEMP_NAMED=1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / leftover)) << run[0];
  }
}

}  // namespace
