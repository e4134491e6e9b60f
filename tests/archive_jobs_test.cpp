// The archive's chunks coded and decoded on many cores give exactly the bytes of one core: -a makes
// the same archive and -x the same files with VELK_JOBS=1 and with many workers, and a damaged
// entry is refused alike.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "archive_store_util.h"

using namespace velktest;

namespace {

// Picture-like bytes: noise of a few levels, zero runs, repeated rows.
std::string Picture(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) {
    for (int i = 0; i < 3000; ++i) s += static_cast<char>(g() % (seed % 7 == 0 ? 256 : 48));
    s += std::string(g() % 900 + 1, '\0');
    s += s.substr(s.size() / 2, std::min<size_t>(s.size() / 2, 1500));
  }
  s.resize(n);
  return s;
}

class Jobs : public StoreTest {
 protected:
  RunResult Velk(const std::vector<std::string>& args, const std::filesystem::path& in, const std::string& jobs) {
    return velktest::Run(VELK_BINARY, args, in, {"VELK_JOBS=" + jobs});
  }
};

// A run on many workers says (and logs, and ends with) exactly what the run on one said.
void ExpectSaidAlike(const RunResult& many, const std::string& manyLog, const RunResult& one,
                     const std::string& oneLog, const std::string& jobs) {
  EXPECT_EQ(many.exitCode, one.exitCode) << jobs;
  EXPECT_EQ(many.out, one.out) << jobs;
  EXPECT_EQ(many.err, one.err) << jobs;
  EXPECT_EQ(manyLog, oneLog) << jobs;
}

}  // namespace

TEST_F(Jobs, OneCoreAndManyCoresMakeAndExtractTheSameBytes) {
  // Zero-run types and others, many chunks, one chunk, a partial last chunk, an empty file.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"photo.bmp", Picture(1200000, 1)}, {"noise.tga", Picture(300001, 7)}, {"scan.tif", Picture(65000, 3)},
      {"anim.gif", Picture(700000, 14)},  {"shot.jpg", Picture(29999, 5)},   {"page.pcx", Picture(200000, 6)},
      {"tiny.gif", "x"},                  {"empty.bmp", ""}};
  std::vector<std::string> add = {"-a", "pics.vlk"};
  for (const auto& [name, bytes] : files) {
    WriteWhole(dir_ / name, bytes);
    add.push_back(name);
  }
  std::string reference;
  for (const std::string jobs : {"1", "2", "8", "64"}) {
    std::filesystem::remove(dir_ / "pics.vlk");
    RunResult r = Velk(add, dir_.path(), jobs);
    ASSERT_EQ(r.exitCode, 0) << jobs << r.err << Log();
    std::string archive = ReadWhole(dir_ / "pics.vlk");
    if (reference.empty()) reference = archive;
    EXPECT_EQ(archive, reference) << "VELK_JOBS=" << jobs;

    auto out = dir_ / ("out" + std::string(jobs));
    std::filesystem::create_directory(out);
    r = Velk({"-x", "../pics.vlk"}, out, jobs);
    ASSERT_EQ(r.exitCode, 0) << jobs << r.err;
    for (const auto& [name, bytes] : files) EXPECT_TRUE(ReadWhole(out / name) == bytes) << name << " jobs " << jobs;
  }

  // A damaged chunk far into the large entry: every worker count refuses it and writes nothing.
  std::string damaged = reference;
  size_t at = damaged.find("photo.bmp");
  ASSERT_NE(at, std::string::npos);
  for (size_t k = at + 200000; k < at + 200040; ++k) damaged[k] = static_cast<char>(~damaged[k]);
  WriteWhole(dir_ / "bad.vlk", damaged);
  for (const std::string jobs : {"1", "8"}) {
    auto out = dir_ / ("bad" + std::string(jobs));
    std::filesystem::create_directory(out);
    RunResult r = Velk({"-x", "../bad.vlk", "photo.bmp"}, out, jobs);
    EXPECT_EQ(r.exitCode, 1) << jobs;
    EXPECT_FALSE(std::filesystem::exists(out / "photo.bmp")) << jobs;
  }
}

// -x writes and names its files on writer threads while it unpacks the next entries: the files,
// the console, the log and the exit code are those of one entry after another, with damaged
// entries among good ones, names that differ only in case (the later entry is refused, as its name
// resolves to the file just made), and a file of the folder that an entry replaces.
TEST_F(Jobs, ExtractingOnWriterThreadsSaysAndWritesWhatOneThreadDoes) {
  std::vector<std::string> add = {"-a", "many.vlk"};
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 60; ++i) {
    std::string name = "p";
    name += std::to_string(i);
    name += i % 3 ? ".gif" : ".bmp";
    files.push_back({name, Picture(2000 + 977 * static_cast<size_t>(i), static_cast<uint32_t>(i + 1))});
    WriteWhole(dir_ / name, files.back().second);
    add.push_back(name);
  }
  ASSERT_EQ(Velk(add, dir_.path(), "1").exitCode, 0) << Log();
  std::string archive = ReadWhole(dir_ / "many.vlk");
  // p7.gif becomes "p5.giF", the same file as p5.gif here and listed just before it; two entries
  // get damaged data.
  size_t at = archive.find("p7.gif");
  ASSERT_NE(at, std::string::npos);
  archive.replace(at, 6, "p5.giF");
  for (const char* name : {"p11.gif", "p39.bmp"}) {
    size_t entry = archive.find(name);
    ASSERT_NE(entry, std::string::npos);
    for (size_t k = entry + 60; k < entry + 90; ++k) archive[k] = static_cast<char>(~archive[k]);
  }

  struct Outcome {
    RunResult run;
    std::string log;
    std::map<std::string, std::string> files;
  };
  auto extract = [&](const std::string& jobs) {
    auto out = dir_ / ("x" + jobs);
    std::filesystem::create_directory(out);
    WriteWhole(out / "many.vlk", archive);
    WriteWhole(out / "P20.GIF", "an older file of that name");
    Outcome o;
    o.run = Velk({"-x", "many.vlk"}, out, jobs);
    o.log = ReadWhole(out / "velk.log");
    std::filesystem::remove(out / "velk.log");
    for (const auto& e : std::filesystem::directory_iterator(out)) o.files[e.path().filename()] = ReadWhole(e.path());
    return o;
  };
  const Outcome one = extract("1");
  EXPECT_EQ(one.run.exitCode, 1);
  EXPECT_NE(one.log.find("p11.gif is damaged"), std::string::npos) << one.log;
  EXPECT_EQ(one.files.count("p11.gif"), 0u);
  // p5.gif would resolve to the file "p5.giF" just made: it is refused, and that file kept.
  EXPECT_NE(one.log.find("p5.gif has the same name as an entry before it; it was not extracted."), std::string::npos)
      << one.log;
  EXPECT_EQ(one.files.count("p5.gif"), 0u);
  EXPECT_TRUE(one.files.at("p5.giF") == files[7].second);
  EXPECT_TRUE(one.files.at("P20.GIF") == files[20].second);
  EXPECT_TRUE(one.files.at("p59.gif") == files[59].second);
  for (const std::string jobs : {"4", "16"}) {
    const Outcome many = extract(jobs);
    ExpectSaidAlike(many.run, many.log, one.run, one.log, jobs);
    EXPECT_TRUE(many.files == one.files) << jobs;
  }
}

TEST_F(Jobs, AddingWithTheFilesReadAheadSaysAndStoresWhatOneThreadDoes) {
  // Pictures of one batch and of several, and among them files the adds refuse or pass over: a
  // missing one, a pipe (which must not hold up the reading), a folder, a name too long, a file
  // named twice and one already in the archive.
  auto nameOf = [](int i) {
    static const char* const kTypes[] = {".bmp", ".gif", ".tif", ".pcx"};
    std::string name = "p";
    name += std::to_string(i);
    return name + kTypes[i % 4];
  };
  std::vector<std::string> add = {"-a", "mixed.vlk"};
  for (int i = 0; i < 24; ++i) {
    const std::string name = nameOf(i);
    WriteWhole(dir_ / name, Picture(i % 5 == 0 ? 4000000 + 1000 * static_cast<size_t>(i) : 3000 + 977 * static_cast<size_t>(i),
                                    static_cast<uint32_t>(i + 1)));
    add.push_back(name);
    if (i == 3) add.insert(add.end(), {"missing.gif", "pipe.gif", "folder.bmp", "averylongname.gif"});
    if (i == 9) add.insert(add.end(), {"./p2.tif", "P5.GIF", "old.gif"});
  }
  ASSERT_EQ(mkfifo((dir_ / "pipe.gif").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder.bmp");
  WriteWhole(dir_ / "averylongname.gif", "GIF89a");
  WriteWhole(dir_ / "old.gif", Picture(5000, 99));

  struct Outcome {
    RunResult run;
    std::string log, archive;
  };
  // In both formats: kept in 1.1, where the long name is refused and P5.GIF is p5.gif, and in 2.
  std::string format = "--format=1.1";
  auto run = [&](const std::string& jobs) {
    std::filesystem::remove(dir_ / "mixed.vlk");
    std::filesystem::remove(dir_ / "velk.log");
    Outcome o;
    EXPECT_EQ(Velk({"-a", format, "mixed.vlk", "old.gif"}, dir_.path(), jobs).exitCode, 0);
    std::vector<std::string> args = add;
    args.insert(args.begin() + 1, format);
    o.run = Velk(args, dir_.path(), jobs);
    o.log = ReadWhole(dir_ / "velk.log");
    o.archive = ReadWhole(dir_ / "mixed.vlk");
    return o;
  };
  for (const char* f : {"--format=1.1", "--format=2"}) {
    format = f;
    SCOPED_TRACE(format);
    const Outcome one = run("1");
    EXPECT_EQ(one.run.exitCode, 1);
    for (const char* said : {"missing.gif", "pipe.gif", "folder.bmp", "old.gif is already"})
      EXPECT_NE(one.log.find(said), std::string::npos) << said << "\n" << one.log;
    if (format == "--format=1.1") {
      for (const char* said : {"averylongname.gif can't", "p5.gif is already"})
        EXPECT_NE(one.log.find(said), std::string::npos) << said << "\n" << one.log;
    }
    for (const std::string jobs : {"4", "16"}) {
      const Outcome many = run(jobs);
      ExpectSaidAlike(many.run, many.log, one.run, one.log, jobs);
      EXPECT_TRUE(many.archive == one.archive) << jobs;
    }
  }
  // Every picture comes out as it went in.
  auto out = dir_ / "out";
  std::filesystem::create_directory(out);
  ASSERT_EQ(Velk({"-x", "../mixed.vlk"}, out, "8").exitCode, 0);
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(ReadWhole(out / nameOf(i)) == ReadWhole(dir_ / nameOf(i))) << nameOf(i);
}

TEST_F(Jobs, AFilePassedOverWhileItIsBeingReadAheadLeavesNothingInTheNext) {
  // big.bmp is in the archive already, so its add is refused at once, while the reader ahead,
  // done with first.gif, is still cutting it into batches; none of those may end up in
  // small.gif's entry.
  WriteWhole(dir_ / "first.gif", Picture(3000000, 30));
  WriteWhole(dir_ / "big.bmp", Picture(9000000, 31));
  WriteWhole(dir_ / "small.gif", Picture(70000, 32));
  ASSERT_EQ(Velk({"-a", "keep.vlk", "big.bmp"}, dir_.path(), "8").exitCode, 0);
  const std::string kept = ReadWhole(dir_ / "keep.vlk");
  for (int round = 0; round < 15; ++round) {
    WriteWhole(dir_ / "test.vlk", kept);
    RunResult r = Velk({"-a", "test.vlk", "first.gif", "big.bmp", "small.gif"}, dir_.path(), "8");
    ASSERT_EQ(r.exitCode, 1) << r.err;
    auto out = dir_ / ("out" + std::to_string(round));
    std::filesystem::create_directory(out);
    ASSERT_EQ(Velk({"-x", "../test.vlk", "first.gif", "small.gif"}, out, "8").exitCode, 0) << round;
    for (const char* name : {"first.gif", "small.gif"})
      ASSERT_TRUE(ReadWhole(out / name) == ReadWhole(dir_ / name)) << name << " round " << round;
  }
}

TEST_F(Jobs, ALargeEntryComesOutInPiecesAndADamagedLatePieceLeavesNoFile) {
  // Entries of several megabytes are unpacked a few megabytes at a time, straight into their
  // files: zero runs and chunks that cross from one piece into the next come out as they went in,
  // and damage near the end, found after most of the file is written, still leaves no file.
  // A zero-run form of 7 bytes to 6 of the file ("A", a zero and its count 1, four more), whose
  // pieces of 69 chunks of 30,000 bytes end between a zero and its count; with long runs besides.
  std::string zeros;
  std::mt19937 g(3);
  while (zeros.size() < 3600000) {
    zeros += static_cast<char>(g() % 255 + 1);
    zeros += '\0';
    for (int k = 0; k < 4; ++k) zeros += static_cast<char>(g() % 255 + 1);
  }
  std::fill_n(zeros.begin() + 3000000, 300000, '\0');
  const std::vector<std::pair<std::string, std::string>> files = {
      {"big.bmp", zeros}, {"big.pcx", Picture(4500000, 5)}, {"small.gif", Picture(7000, 6)}};
  for (const auto& [name, content] : files) WriteWhole(dir_ / name, content);
  for (const char* format : {"1.1", "2"}) {
    SCOPED_TRACE(std::string("format ") + format);
    const std::string archive = std::string("f") + format + ".vlk";
    ASSERT_EQ(Velk({"-a", std::string("--format=") + format, archive, "big.bmp", "big.pcx", "small.gif"}, dir_.path(), "1")
                  .exitCode,
              0);
    // The table of a coded chunk three quarters into big.pcx's stored data is zeroed.
    UseArchive(archive);
    ASSERT_EQ(velk::ReadArchiveInfo(velk::szChosenArchiveFile), 0);
    const velk::FileRecord& pcx = velk::CurrentArchive[IndexOf("big.pcx")];
    const std::string good = ReadWhole(dir_ / archive);
    std::string bad = good;
    size_t at = static_cast<size_t>(pcx.lOffset);
    const size_t end = at + static_cast<size_t>(pcx.lNewSize);
    for (;;) {
      ASSERT_LT(at + 3, end);
      const size_t length = static_cast<uint8_t>(bad[at]) | static_cast<size_t>(static_cast<uint8_t>(bad[at + 1])) << 8;
      if (bad[at + 2] != 0 && at > pcx.lOffset + pcx.lNewSize * 3 / 4) break;
      at += 3 + length;
    }
    std::fill(bad.begin() + static_cast<long>(at) + 6, bad.begin() + static_cast<long>(at) + 40, '\0');
    for (const char* jobs : {"1", "8"}) {
      SCOPED_TRACE(std::string("jobs ") + jobs);
      const auto out = dir_ / (std::string("x") + format + "-" + jobs);
      std::filesystem::create_directory(out);
      WriteWhole(out / "a.vlk", good);
      RunResult r = Velk({"-x", "a.vlk"}, out, jobs);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      for (const auto& [name, content] : files) EXPECT_TRUE(ReadWhole(out / name) == content) << name;
      for (const auto& [name, content] : files) std::filesystem::remove(out / name);
      WriteWhole(out / "a.vlk", bad);
      WriteWhole(out / "big.pcx", "an older file");
      r = Velk({"-x", "a.vlk"}, out, jobs);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(ReadWhole(out / "velk.log"), std::string(format) == "2"
                                                 ? "big.pcx is damaged (its checksum does not match); it was not extracted.\n"
                                                 : "big.pcx is damaged in the archive; it was not extracted.\n");
      EXPECT_EQ(ReadWhole(out / "big.pcx"), "an older file");
      EXPECT_TRUE(ReadWhole(out / "big.bmp") == files[0].second);
      EXPECT_TRUE(ReadWhole(out / "small.gif") == files[2].second);
      size_t count = 0;
      for (const auto& e : std::filesystem::directory_iterator(out)) count += e.path().filename() != "velk.log";
      EXPECT_EQ(count, 4u);  // the archive and the three files: no temporary one
    }
  }
}
