// The command-line archive modes, run as the built program: -a, -x and -d, their exit codes, a
// full disk, and adds killed at random moments.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>

#include "archive/store.h"
#include "archive_store_util.h"

using namespace velk;
using namespace velktest;

namespace {

class Cli : public StoreTest {
 protected:
  RunResult Velk(const std::vector<std::string>& args) { return velktest::Run(VELK_BINARY, args, dir_.path()); }
  // Reads an archive of the test directory into CurrentArchive.
  bool Load(const std::string& name) {
    UseArchive(name);
    return ReadArchiveInfo(szChosenArchiveFile) == 0;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < iNumberOfArchiveFiles; ++i) names.push_back(CurrentArchive[i].szName);
    return names;
  }
};

// Compressible picture-like bytes: short noise, zero runs and text.
std::string PictureLike(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) {
    for (int i = 0; i < 2000; ++i) s += static_cast<char>(g() & 0x3F);
    s += std::string(g() % 600 + 1, '\0');
    for (int i = 0; i < 20; ++i) s += "text ";
  }
  s.resize(n);
  return s;
}

}  // namespace

TEST_F(Cli, AddCreatesTheArchiveAndAddsInOrder) {
  WriteWhole(dir_ / "b.gif", "bee");
  WriteWhole(dir_ / "a.gif", "ay");
  WriteWhole(dir_ / "photo.jpg", "upper case on the disk");
  std::filesystem::create_directory(dir_ / "pics");
  WriteWhole(dir_ / "pics" / "z.pcx", "zed");
  WriteWhole(dir_ / "pics" / "y.pcx", "why");
  // PHOTO.JPG, not there as spelled, is the one file that spells it in another case, and goes in
  // under that file's name.
  RunResult r = Velk({"-a", "new.vlk", "b.gif", "PHOTO.JPG", "pics/*.PCX", "a.gif"});
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(r.out, "Adding b.gif to new.vlk ...\nAdding photo.jpg to new.vlk ...\nAdding y.pcx to new.vlk ...\n"
                   "Adding z.pcx to new.vlk ...\nAdding a.gif to new.vlk ...\n");
  // Entries in the file in the order they were added.
  EXPECT_EQ(ReadWhole(dir_ / "new.vlk"),
            MakeArchive({{"b.gif", RawStream("bee", 60000), 3, ""},
                         {"photo.jpg", RawStream("upper case on the disk", 65500), 22, ""},
                         {"y.pcx", RawStream("why", 47000), 3, ""},
                         {"z.pcx", RawStream("zed", 47000), 3, ""},
                         {"a.gif", RawStream("ay", 60000), 2, ""}}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "b.gif"));  // added, not moved
}

// Names on the console are the names as they are: UTF-8 as such, not its bytes' glyphs.
TEST_F(Cli, NamesOnTheConsoleAreShownAsTheyAre) {
  WriteWhole(dir_ / "café.gif", "gif");
  RunResult a = Velk({"-a", "u.vlk", "café.gif"});
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_NE(a.out.find("Adding café.gif to u.vlk ..."), std::string::npos) << a.out;
  std::filesystem::remove(dir_ / "café.gif");
  RunResult x = Velk({"-x", "u.vlk"});
  EXPECT_EQ(x.exitCode, 0) << x.err;
  EXPECT_EQ(x.out, "Extracting café.gif from u.vlk...\n");
  EXPECT_EQ(ReadWhole(dir_ / "café.gif"), "gif");
}

TEST_F(Cli, AddRefusesDuplicatesAndNonArchives) {
  WriteWhole(dir_ / "a.gif", "ay");
  RunResult r = Velk({"-a", "x.vlk", "a.gif", "a.gif", "missing.gif", "*.tga"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Log(), "a.gif is already in the archive.\nCan't open missing.gif.\nNo file matches *.tga.\n");
  ASSERT_TRUE(Load("x.vlk"));
  EXPECT_EQ(Names(), std::vector<std::string>{"a.gif"});

  WriteWhole(dir_ / "notes.vlk", "some text, not an archive");
  std::filesystem::remove(dir_ / "velk.log");
  r = Velk({"-a", "notes.vlk", "a.gif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadWhole(dir_ / "notes.vlk"), "some text, not an archive");
  EXPECT_EQ(Log(), "notes.vlk is an invalid Velk archive\n");
  EXPECT_EQ(Velk({"-a"}).exitCode, 2);

  // An archive that is not there is named as missing, not as invalid.
  for (const char* option : {"-x", "-d"}) {
    std::filesystem::remove(dir_ / "velk.log");
    EXPECT_EQ(Velk({option, "nope.vlk", "a.gif"}).exitCode, 1) << option;
    EXPECT_EQ(Log(), "Can't open nope.vlk.\n") << option;
  }

  // A full archive is said to be full once, and each file that stays out is named.
  std::vector<TestEntry> full;
  for (int i = 0; i < 256; ++i) full.push_back({std::to_string(i) + ".gif", RawStream("x", 60000), 1, ""});
  WriteWhole(dir_ / "full.vlk", MakeArchive(full));
  WriteWhole(dir_ / "b.gif", "bee");
  std::filesystem::remove(dir_ / "velk.log");
  EXPECT_EQ(Velk({"-a", "--format=1.1", "full.vlk", "a.gif", "b.gif"}).exitCode, 1);
  EXPECT_EQ(Log(), "full.vlk already has the maximum number of files(256) allowed.\n"
                   "a.gif was not added.\n"
                   "b.gif was not added: the archive is full.\n");
}

TEST_F(Cli, ExtractAllOrNamedEntriesInNameOrder) {
  WriteWhole(ArchivePath(), MakeArchive({{"c.gif", RawStream("sea", 60000), 3, ""},
                                         {"a.tif", RawStream(std::string("A\0\x02", 3), 27000), 3, ""},
                                         {"b.jpg", RawStream("bee", 65500), 3, ""}}));
  std::filesystem::create_directory(dir_ / "out");
  RunResult r = velktest::Run(VELK_BINARY, {"-x", "../test.vlk"}, dir_ / "out");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Extracting a.tif from ../test.vlk...\nExtracting b.jpg from ../test.vlk...\n"
                   "Extracting c.gif from ../test.vlk...\n");
  EXPECT_EQ(ReadWhole(dir_ / "out" / "a.tif"), std::string("A\0\0", 3));
  EXPECT_EQ(ReadWhole(dir_ / "out" / "c.gif"), "sea");

  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directory(dir_ / "out");
  r = velktest::Run(VELK_BINARY, {"-x", "../test.vlk", "c.gif", "nothere.gif", "*.JPG"}, dir_ / "out");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadWhole(dir_ / "out" / "velk.log"), "nothere.gif is not in the archive.\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "b.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "c.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "a.tif"));
}

TEST_F(Cli, DeleteNamedEntries) {
  const std::vector<TestEntry> entries = {{"a.gif", RawStream("a", 60000), 1, ""},
                                          {"b.gif", RawStream("b", 60000), 1, ""},
                                          {"c.bmp", RawStream("c", 30000), 1, ""}};
  WriteWhole(ArchivePath(), MakeArchive(entries));
  RunResult r = Velk({"-d", "test.vlk", "b.gif"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Deleting b.gif from the archive\n");
  EXPECT_EQ(ArchiveBytes(), MakeArchive({entries[0], entries[2]}));

  r = Velk({"-d", "test.vlk", "nothere.gif", "*.bmp"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ArchiveBytes(), MakeArchive({entries[0]}));
  EXPECT_EQ(Velk({"-d", "test.vlk"}).exitCode, 2);  // names are needed
  EXPECT_EQ(ArchiveBytes(), MakeArchive({entries[0]}));
}

// A file larger than an entry can be tested and extracted whole is refused before anything is
// written (a sparse file: nothing of it is read), and the files beside it are added.
TEST_F(Cli, AFileLargerThanAnEntryCanHoldIsNotAdded) {
  WriteWhole(dir_ / "small.gif", NoiseBytes(2000, 3));
  {
    std::ofstream big(dir_ / "huge.bmp", std::ios::binary);
  }
  std::filesystem::resize_file(dir_ / "huge.bmp", uint64_t{1} << 31);
  EXPECT_EQ(Velk({"-a", "test.vlk", "huge.bmp", "small.gif"}).exitCode, 1);
  EXPECT_EQ(Log(), "huge.bmp can't be added: it is larger than 2,147,483,647 bytes.\n");
  std::filesystem::remove(dir_ / "small.gif");
  std::filesystem::remove(dir_ / "huge.bmp");
  EXPECT_EQ(Velk({"-x", "test.vlk"}).exitCode, 0);
  EXPECT_EQ(ReadWhole(dir_ / "small.gif"), NoiseBytes(2000, 3));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "huge.bmp"));
}

TEST_F(Cli, AFullDiskLeavesTheArchiveReadingAsBefore) {
  // The archive may not grow past 100 KB: its temporary chunk stream still fits, the entry not.
  WriteWhole(dir_ / "first.gif", NoiseBytes(60000, 1));
  ASSERT_EQ(Velk({"-a", "test.vlk", "first.gif"}).exitCode, 0);
  const std::string before = ArchiveBytes();
  WriteWhole(dir_ / "second.gif", NoiseBytes(50000, 2));
  RunResult r = velktest::Run("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" -a test.vlk second.gif", VELK_BINARY},
                    dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Log(), "Writing to test.vlk failed (is the disk full?); second.gif was not added.\n");
  EXPECT_TRUE(ArchiveBytes() == before);
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"first.gif", "second.gif"}));

  // Files of at most 50 KB: the rewritten archive of a delete does not fit, nor does the
  // extracted first.gif; the archive and the file of that name stay as they were.
  WriteWhole(dir_ / "tiny.gif", "ab");
  ASSERT_EQ(Velk({"-a", "test.vlk", "tiny.gif"}).exitCode, 0);
  const std::string two = ArchiveBytes();
  auto limited = [&](const std::string& command) {
    return velktest::Run("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 50; exec \"$0\" " + command, VELK_BINARY},
                         dir_.path());
  };
  std::filesystem::remove(dir_ / "velk.log");
  EXPECT_EQ(limited("-d test.vlk tiny.gif").exitCode, 1);
  EXPECT_TRUE(ArchiveBytes() == two);
  EXPECT_EQ(Log(), "Writing the new test.vlk failed (is the disk full?); the archive is unchanged.\n");
  std::filesystem::remove(dir_ / "velk.log");
  WriteWhole(dir_ / "first.gif", "an older first.gif");
  std::filesystem::remove(dir_ / "tiny.gif");
  EXPECT_EQ(limited("-x test.vlk").exitCode, 1);
  EXPECT_EQ(ReadWhole(dir_ / "first.gif"), "an older first.gif");
  EXPECT_EQ(ReadWhole(dir_ / "tiny.gif"), "ab");
  EXPECT_EQ(Log(), "Writing first.gif failed (is the disk full?); it was not extracted.\n");
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"first.gif", "second.gif", "tiny.gif"}));
}

// In a batch each entry is synced while the next one is written behind it: a file that does not
// fit between two that do is cut off alone, and the entries before and after it are whole.
TEST_F(Cli, AFileThatDoesNotFitInABatchIsLeftOutAlone) {
  WriteWhole(dir_ / "a.gif", NoiseBytes(30000, 1));
  WriteWhole(dir_ / "b.gif", NoiseBytes(80000, 2));
  WriteWhole(dir_ / "c.gif", NoiseBytes(5000, 3));
  RunResult r = velktest::Run(
      "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" -a test.vlk a.gif b.gif c.gif", VELK_BINARY},
      dir_.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Log(), "Writing to test.vlk failed (is the disk full?); b.gif was not added.\n");
  ASSERT_TRUE(Load("test.vlk"));
  ASSERT_EQ(iNumberOfArchiveFiles, 2);
  for (const char* name : {"a.gif", "c.gif"}) {
    ASSERT_EQ(ExtractEntryAs(IndexOf(name), "CHECK.gif"), 0) << name;
    EXPECT_EQ(ReadWhole(dir_ / "CHECK.gif"), ReadWhole(dir_ / name)) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(ArchivePath()),
            static_cast<uintmax_t>(CurrentArchive[IndexOf("c.gif")].lOffset + CurrentArchive[IndexOf("c.gif")].lNewSize));
}

TEST_F(Cli, ASyncThatFailsCutsOffOnlyTheEntriesNotYetInAndNamesThem) {
  // `-a test.vlk a b c d e f` with one of its syncs failing (1 and 2 make the archive; which
  // entries each later one is for depends on how fast the disk is). The entries that sync was for,
  // and any written behind them, are cut off and each is named; the others are in whole, and
  // nothing follows the last one's data. Run again, the add puts the missing ones in.
  const std::vector<std::string> files = {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif", "f.gif"};
  for (size_t i = 0; i < files.size(); ++i) WriteWhole(dir_ / files[i], NoiseBytes(30000 + 7000 * i, 20 + static_cast<uint32_t>(i)));
  std::vector<std::string> add = {"-a", "test.vlk"};
  add.insert(add.end(), files.begin(), files.end());
  bool someCut = false;
  for (int failing = 3; failing <= 9; ++failing) {
    SCOPED_TRACE("sync " + std::to_string(failing) + " fails");
    std::filesystem::remove(ArchivePath());
    std::filesystem::remove(dir_ / "velk.log");
    RunResult r = velktest::Run(VELK_BINARY, add, dir_.path(),
                                {"LD_PRELOAD=" VELK_FAILING_SYNC, "VELK_TEST_FAILING_SYNC=" + std::to_string(failing),
                                 "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(Load("test.vlk"));
    std::string named;  // the log a cut-off run of files gives, in their order
    int64_t last = 9;
    size_t firstCut = files.size(), cutCount = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      int k = IndexOf(files[i].c_str());
      if (k < 0) {
        named += "Writing to test.vlk failed (is the disk full?); " + files[i] + " was not added.\n";
        firstCut = std::min(firstCut, i);
        ++cutCount;
        continue;
      }
      last = std::max<int64_t>(last, CurrentArchive[k].lOffset + CurrentArchive[k].lNewSize);
      ASSERT_EQ(ExtractEntryAs(k, "CHECK.gif"), 0) << files[i];
      EXPECT_EQ(ReadWhole(dir_ / "CHECK.gif"), ReadWhole(dir_ / files[i])) << files[i];
    }
    EXPECT_EQ(std::filesystem::file_size(ArchivePath()), static_cast<uintmax_t>(last));
    if (cutCount) {
      someCut = true;
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(Log(), named);
      for (size_t i = firstCut; i < firstCut + cutCount; ++i) EXPECT_LT(IndexOf(files[i].c_str()), 0) << "a run of files";
    } else {
      // The count's own sync at the end, or none: said, or nothing to say.
      EXPECT_EQ(r.exitCode, Log().empty() ? 0 : 1) << Log();
      if (!Log().empty()) {
        EXPECT_EQ(Log(), "Writing to test.vlk failed (is the disk full?).\n");
      }
    }
    // (The ones in are said to be there already.)
    ASSERT_EQ(Velk(add).exitCode, cutCount < files.size() ? 1 : 0);
    ASSERT_TRUE(Load("test.vlk"));
    EXPECT_EQ(iNumberOfArchiveFiles, 6);
  }
  EXPECT_TRUE(someCut);
}

TEST_F(Cli, AnExtractionWhoseSyncFailsLeavesNoFileUnderThatNameAndSaysSo) {
  // -x with syncs failing: one thread syncs each file (VELK_JOBS=1); many sync a batch of files
  // at once and, when that fails, each file of it alone. A file whose sync failed never takes its
  // name (an older file there keeps its bytes) and is named; every other one comes out whole.
  // In the order -x takes them (the directory's, by name).
  std::vector<std::string> files = {"a.gif", "b.gif", "big.pcx", "c.gif", "d.gif", "e.gif"};
  std::vector<std::string> add = {"-a", "test.vlk"};
  for (size_t i = 0; i < files.size(); ++i) {
    WriteWhole(dir_ / files[i], PictureLike(files[i] == "big.pcx" ? 900000 : 3000 + 500 * i, static_cast<uint32_t>(i + 9)));
    add.push_back(files[i]);
  }
  ASSERT_EQ(Velk(add).exitCode, 0);
  const std::filesystem::path out = dir_ / "out";
  for (const char* jobs : {"1", "8"}) {
    bool someLost = false;
    for (const char* failing : {"1", "2", "4", "6", "1,2", "1,3", "2,3"}) {
      SCOPED_TRACE(std::string("jobs ") + jobs + ", failing " + failing);
      std::filesystem::remove_all(out);
      std::filesystem::create_directory(out);
      WriteWhole(out / "c.gif", "an older c");
      RunResult r = velktest::Run(VELK_BINARY, {"-x", "../test.vlk"}, out,
                                  {"LD_PRELOAD=" VELK_FAILING_SYNC, std::string("VELK_TEST_FAILING_SYNC=") + failing,
                                   std::string("VELK_JOBS=") + jobs, "ASAN_OPTIONS=verify_asan_link_order=0"});
      const std::string log = std::filesystem::exists(out / "velk.log") ? ReadWhole(out / "velk.log") : "";
      std::string lost;
      for (const std::string& name : files) {
        const std::string content = ReadWhole(dir_ / name);
        const std::string there = std::filesystem::exists(out / name) ? ReadWhole(out / name) : "";
        if (there == content) continue;
        lost += "Can't write " + name + "; it was not extracted.\n";
        EXPECT_EQ(there, name == "c.gif" ? "an older c" : "") << name;
      }
      EXPECT_EQ(log, lost);
      EXPECT_EQ(r.exitCode, lost.empty() ? 0 : 1);
      someLost |= !lost.empty();
      // Nothing else: no temporary file left behind.
      size_t count = 0;
      for (const auto& e : std::filesystem::directory_iterator(out)) count += e.path().filename() != "velk.log";
      EXPECT_EQ(count, files.size() - std::count(lost.begin(), lost.end(), '\n') + (lost.find("c.gif") != std::string::npos));
    }
    EXPECT_TRUE(someLost) << jobs;
  }
}

TEST_F(Cli, AnAddKilledAtAnyMomentLeavesAValidArchive) {
  const std::string content = PictureLike(5000000, 4);
  WriteWhole(dir_ / "big.bmp", content);
  // One undisturbed add, to know how long one takes.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Velk({"-a", "test.vlk", "big.bmp"}).exitCode, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  const long span = std::max<long>(2000, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2);

  std::mt19937 random(2024);
  int complete = 1, cut = 0;
  for (int round = 0; round < 30; ++round) {
    std::string name = "big" + std::to_string(round) + ".bmp";
    std::filesystem::rename(dir_ / (round == 0 ? "big.bmp" : "big" + std::to_string(round - 1) + ".bmp"),
                            dir_ / name);
    ASSERT_TRUE(Load("test.vlk"));
    const int before = iNumberOfArchiveFiles;
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execl(VELK_BINARY, VELK_BINARY, "-a", "test.vlk", name.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    long wait = static_cast<long>(random() % static_cast<unsigned long>(span));
    timespec pause{wait / 1000000, (wait % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The archive lists as before, or with the new entry complete.
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(wait) + " us");
    ASSERT_TRUE(Load("test.vlk"));
    ASSERT_TRUE(iNumberOfArchiveFiles == before || iNumberOfArchiveFiles == before + 1);
    if (iNumberOfArchiveFiles == before + 1) {
      ++complete;
      ASSERT_EQ(ExtractEntryAs(IndexOf(name), "CHECK.bmp"), 0);
      ASSERT_EQ(ReadWhole(dir_ / "CHECK.bmp"), content);
      std::filesystem::remove(dir_ / "CHECK.bmp");
      // Keep the archive small: drop what was just checked.
      CurrentArchive[IndexOf(name)].cMark = 1;
      ASSERT_EQ(DeleteMarkedEntries(), 0);
    } else {
      ++cut;
    }
  }
  // A following add over whatever the last kill left behind (and bytes as a kill during the
  // writing of the data leaves them) gives a valid archive.
  {
    std::ofstream tail(ArchivePath(), std::ios::binary | std::ios::app);
    tail << PictureLike(3000, 9);
  }
  ASSERT_EQ(Velk({"-a", "test.vlk", "big29.bmp"}).exitCode, 0);
  ASSERT_TRUE(Load("test.vlk"));
  ASSERT_EQ(ExtractEntryAs(IndexOf("big29.bmp"), "CHECK.bmp"), 0);
  EXPECT_EQ(ReadWhole(dir_ / "CHECK.bmp"), content);
  ASSERT_EQ(ExtractEntryAs(IndexOf("big.bmp"), "CHECK.bmp"), 0);
  EXPECT_EQ(ReadWhole(dir_ / "CHECK.bmp"), content);
  // Nothing follows the last counted entry.
  EXPECT_EQ(std::filesystem::file_size(ArchivePath()),
            static_cast<uintmax_t>(CurrentArchive[IndexOf("big29.bmp")].lOffset + CurrentArchive[IndexOf("big29.bmp")].lNewSize));
  RecordProperty("complete", complete);
  RecordProperty("cut", cut);
  std::printf("killed adds: %d cut short, %d complete\n", cut, complete - 1);
}

// Deletes and extractions killed at random moments: the archive is always the old one or the new
// one, an extracted file is whole or absent, and whatever a kill leaves in the folder is gone after
// the next run there. Half the rounds write under temporary names (as where the file system has no
// unnamed files), so that something is left for the next run to find.
TEST_F(Cli, ADeleteOrExtractionKilledAtAnyMomentLeavesNoStrayFile) {
  const char* other = std::getenv("VELK_BINARY_UNDER_TEST");  // the same rounds against another build
  const std::string program = other && *other ? other : VELK_BINARY;
  const std::string content = PictureLike(5000000, 5);
  WriteWhole(dir_ / "big.bmp", content);
  WriteWhole(dir_ / "small.gif", "a small file");
  ASSERT_EQ(Velk({"-a", "test.vlk", "big.bmp", "small.gif"}).exitCode, 0);
  const std::string full = ArchiveBytes();
  ASSERT_EQ(Velk({"-d", "test.vlk", "small.gif"}).exitCode, 0);
  const std::string deleted = ArchiveBytes();
  std::filesystem::remove(dir_ / "big.bmp");
  std::filesystem::remove(dir_ / "small.gif");
  std::filesystem::create_directory(dir_ / "out");

  // Everything in a folder but the names expected there.
  auto strays = [](const std::filesystem::path& folder, const std::set<std::string>& expected) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (!expected.count(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
  };
  auto start = [&](const std::vector<std::string>& args, const std::filesystem::path& where, bool named) {
    return StartQuietly(program, args, where, named ? std::vector<std::string>{"VELK_TEMP_NAMED=1"}
                                                    : std::vector<std::string>{});
  };
  auto timed = [&](const std::vector<std::string>& args, const std::filesystem::path& where) {
    auto begin = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(args, where, false), &status, 0);
    auto took = std::chrono::steady_clock::now() - begin;
    return std::max<long>(2000, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2);
  };
  WriteWhole(ArchivePath(), full);
  const long deleteSpan = timed({"-d", "test.vlk", "small.gif"}, dir_.path());
  const long extractSpan = timed({"-x", "../test.vlk"}, dir_ / "out");

  std::mt19937 random(2025);
  int rounds = 0, leftAfterKill = 0, leftAfterNextRun = 0;
  for (const char* option : {"-d", "-x"}) {
    const bool extract = std::string(option) == "-x";
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE(std::string(option) + " round " + std::to_string(round));
      WriteWhole(ArchivePath(), full);
      std::filesystem::remove_all(dir_ / "out");
      std::filesystem::create_directory(dir_ / "out");
      const std::filesystem::path where = extract ? dir_ / "out" : dir_.path();
      const long wait = static_cast<long>(random() % static_cast<unsigned long>(extract ? extractSpan : deleteSpan));
      pid_t pid = start(extract ? std::vector<std::string>{"-x", "../test.vlk"}
                                : std::vector<std::string>{"-d", "test.vlk", "small.gif"},
                        where, round % 2 == 1);
      timespec pause{wait / 1000000, (wait % 1000000) * 1000};
      nanosleep(&pause, nullptr);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ++rounds;

      const std::string now = ArchiveBytes();
      EXPECT_TRUE(now == full || (!extract && now == deleted));
      const std::set<std::string> expected =
          extract ? std::set<std::string>{"big.bmp", "small.gif"} : std::set<std::string>{"test.vlk", "out"};
      if (extract) {
        if (std::filesystem::exists(dir_ / "out" / "big.bmp")) {
          EXPECT_EQ(ReadWhole(dir_ / "out" / "big.bmp"), content);
        }
        if (std::filesystem::exists(dir_ / "out" / "small.gif")) {
          EXPECT_EQ(ReadWhole(dir_ / "out" / "small.gif"), "a small file");
        }
      }
      leftAfterKill += static_cast<int>(strays(where, expected).size());
      // The next run in that folder.
      if (extract)
        velktest::Run(program, {"-x", "../test.vlk", "small.gif"}, where);
      else
        velktest::Run(program, {"-la", "test.vlk"}, where);
      std::set<std::string> afterwards = expected;
      afterwards.insert("velk.log");
      const auto left = strays(where, afterwards);
      EXPECT_EQ(left, std::vector<std::string>{});
      leftAfterNextRun += static_cast<int>(left.size());
    }
  }
  RecordProperty("leftAfterKill", leftAfterKill);
  RecordProperty("leftAfterNextRun", leftAfterNextRun);
  std::printf("killed deletes and extractions: %d rounds, %d stray files right after the kills, %d after the next run\n",
              rounds, leftAfterKill, leftAfterNextRun);
}
