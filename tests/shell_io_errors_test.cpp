// What the command-line modes say when the disk fails them: a read that fails (EIO, from a
// preloaded library), an archive that cannot be opened for a change, an archive another command
// holds. Each message names the file and the real cause, never "invalid" or "changed".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive_store_util.h"
#include "process_util.h"

namespace {

using namespace velktest;

RunResult Velk(const TempDir& dir, const std::vector<std::string>& args, const std::string& failing = "",
               const std::string& from = "") {
  std::vector<std::string> env = {"LD_PRELOAD=" VELK_FAILING_READ, "ASAN_OPTIONS=verify_asan_link_order=0",
                                  "VELK_TEST_FAILING_READ=" + failing};
  if (!from.empty()) env.push_back("VELK_TEST_FAILING_READ_FROM=" + from);
  std::vector<std::string> all = {"-q"};
  all.insert(all.end(), args.begin(), args.end());
  return Run(VELK_BINARY, all, dir.path(), env);
}

std::string Noise(size_t n) {
  std::mt19937 g(3);
  std::string s;
  while (s.size() < n) s += static_cast<char>(g());
  return s;
}

}  // namespace

TEST(IoErrors, EachMessageNamesTheFileAndTheCause) {
  TempDir dir;
  const std::string data = Noise(20000);
  WriteWhole(dir / "t.vlk", MakeArchive({{"p.gif", RawStream(data, 60000), static_cast<int32_t>(data.size()), ""}}));
  WriteWhole(dir / "src.gif", data);
  std::filesystem::create_directory(dir / "d.vlk");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string failing, from;
    std::string err;  // what standard error holds (the whole of it, or a line of it)
  } cases[] = {
      {"a listing, the archive unreadable", {"-la", "t.vlk"}, "/t.vlk", "", "velk: Can't read t.vlk: Input/output error.\n"},
      {"a test, the archive unreadable", {"-t", "t.vlk"}, "/t.vlk", "", "velk: Can't read t.vlk: Input/output error.\n"},
      {"a test, an entry's data unreadable", {"-t", "t.vlk"}, "/t.vlk", "1000",
       "velk: t.vlk: p.gif: its stored data cannot be read: Input/output error\n"},
      {"an extraction, an entry's data unreadable", {"-x", "t.vlk"}, "/t.vlk", "1000",
       "velk: Can't read t.vlk: Input/output error; p.gif was not extracted.\n"},
      {"an add, the file unreadable", {"-a", "t.vlk", "src.gif"}, "/src.gif", "",
       "velk: t.vlk: Can't read src.gif: Input/output error; it was not added.\n"},
      {"a delete, the archive a folder", {"-d", "d.vlk", "p.gif"}, "", "",
       "velk: d.vlk is a folder.\n"},
  };
  const std::string archive = ReadWhole(dir / "t.vlk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "velk.log");
    RunResult r = Velk(dir, c.args, c.failing, c.from);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(ReadWhole(dir / "t.vlk"), archive);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.gif"));
  }
  std::filesystem::remove(dir / "velk.log");
  Velk(dir, {"-la", "t.vlk"}, "/t.vlk");
  EXPECT_EQ(ReadWhole(dir / "velk.log"), "Can't read t.vlk: Input/output error.\n");
}

// A listing of an archive that another command is changing says so on the console.
TEST(IoErrors, ABusyListingSaysWhy) {
  TempDir dir;
  WriteWhole(dir / "t.vlk", MakeArchive({}));
  int holder = open((dir / "t.vlk").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  RunResult r = Velk(dir, {"-la", "t.vlk"});
  close(holder);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velk: t.vlk is in use by another Velk command.\n");
}
