// The archive commands against the world around them: an archive another command holds, links
// planted under the next temporary name, signals in the middle of a run, leftovers of killed runs,
// and entry names with control bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes_reader.h"
#include "archive_store_util.h"
#include "archive_test_util.h"
#include "platform/new_files.h"
#include "process_util.h"

using namespace velktest;
namespace fs = std::filesystem;

namespace {

// Runs the program in `directory` with `env`; `beforeStart` sees the child's process id before the
// program starts (a test plants files named after it).
// `whileRunning` is called once it has started (the process is not reaped before it returns).
RunResult RunVelk(const std::vector<std::string>& args, const fs::path& directory, const std::vector<std::string>& env = {},
                  const std::function<void(pid_t)>& beforeStart = nullptr,
                  const std::function<void(pid_t)>& whileRunning = nullptr) {
  int go[2];
  if (pipe(go) != 0) return {};
  const fs::path out = directory / ".out", err = directory / ".err";
  pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(125);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "r", stdin);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(VELK_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VELK_BINARY, argv.data());
    _exit(127);
  }
  close(go[0]);
  if (beforeStart) beforeStart(pid);
  (void)!write(go[1], "x", 1);
  close(go[1]);
  if (whileRunning) whileRunning(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadWhole(out);
  r.err = ReadWhole(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Names of the folder that are temporary files of the program (or planted under such names).
std::vector<std::string> TempNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(directory)) {
    std::string n = e.path().filename();
    if (n.rfind("velk-tmp-", 0) == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Raw(const std::string& data) {
  return std::string{static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8), '\0'} + data;
}

class Safety : public ::testing::Test {
 protected:
  fs::path Work() const { return dir_.path(); }
  std::string Log() const { return ReadWhole(dir_ / "velk.log"); }

  TempDir dir_;
};

}  // namespace

TEST_F(Safety, AnArchiveHeldByAnotherCommandIsRefusedUnchangedOrWaitedFor) {
  const std::string bytes = MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, ""}});
  WriteWhole(dir_ / "a.vlk", bytes);
  WriteWhole(dir_ / "c.gif", "sea");
  fs::create_directory(dir_ / "out");
  {
    // Another command changes it: nothing may read or change it meanwhile.
    int other = open((dir_ / "a.vlk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-a", "a.vlk", "c.gif"},
                                                 std::vector<std::string>{"-d", "a.vlk", "a.gif"},
                                                 std::vector<std::string>{"-x", "a.vlk"}}) {
      fs::remove(dir_ / "velk.log");
      RunResult r = RunVelk(args, Work());
      EXPECT_EQ(r.exitCode, 1) << args[0];
      EXPECT_EQ(Log(), "a.vlk is in use by another Velk command.\n") << args[0];
      EXPECT_EQ(ReadWhole(dir_ / "a.vlk"), bytes) << args[0];
    }
    EXPECT_FALSE(fs::exists(dir_ / "a.gif"));
    close(other);
  }
  {
    // Another command reads it: extracting goes ahead, deleting waits and then gives up.
    int other = open((dir_ / "a.vlk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    EXPECT_EQ(RunVelk({"-x", "../a.vlk", "a.gif"}, dir_ / "out").exitCode, 0);
    EXPECT_EQ(ReadWhole(dir_ / "out" / "a.gif"), "ay");
    EXPECT_EQ(RunVelk({"-d", "a.vlk", "a.gif"}, Work()).exitCode, 1);
    EXPECT_EQ(ReadWhole(dir_ / "a.vlk"), bytes);
    close(other);
  }
  {
    // A command that ends within the wait: the next one goes ahead once it is done.
    int other = open((dir_ / "a.vlk").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::thread release([other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      close(other);
    });
    RunResult r = RunVelk({"-d", "a.vlk", "a.gif"}, Work());
    release.join();
    EXPECT_EQ(r.exitCode, 0) << Log();
    EXPECT_EQ(ReadWhole(dir_ / "a.vlk"), MakeArchive({{"b.gif", Raw("bee"), 3, ""}}));
  }
}

// A link under each of the next temporary names, and under the names the command writes, all
// pointing at a file outside the folder: the command works, and the file outside is untouched.
TEST_F(Safety, LinksPlantedUnderTheNextTemporaryNamesChangeNothingOutside) {
  TempDir outside;
  const std::string victimBytes = "a file of somebody else's";
  const fs::path victim = outside / "victim";
  std::filesystem::copy_file(std::string(VELK_TESTDATA) + "/bmpsuite/g/pal8.bmp", dir_ / "pic.bmp");
  const std::string archive = MakeArchive({{"a.gif", Raw("ay"), 2, ""}, {"b.gif", Raw("bee"), 3, ""}});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> writes;  // names the command gives its results
  };
  const std::vector<Case> cases = {{{"-x", "a.vlk"}, {"a.gif", "b.gif"}},
                                   {{"-d", "a.vlk", "a.gif"}, {}},
                                   {{"-c", "pic.bmp", "gif"}, {"pic.gif"}}};
  for (const char* named : {"", "VELK_TEMP_NAMED=1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0] + (*named ? " with named temporary files" : ""));
      WriteWhole(victim, victimBytes);
      WriteWhole(dir_ / "a.vlk", archive);
      for (const auto& n : c.writes) fs::remove(dir_ / n);
      std::vector<fs::path> planted;
      auto plant = [&](pid_t pid) {
        velk::platform::SetTempNameSeed(1515);
        for (int k = 0; k < 6; ++k) {
          char letters[8];
          velk::platform::RandomCapitals(letters, 8);
          planted.push_back(dir_ / velk::platform::TempFileNameFor(pid, std::string(letters, 8)));
        }
        velk::platform::ClearTempNameSeed();
        for (const auto& n : c.writes) planted.push_back(dir_ / n);
        for (const auto& p : planted) fs::create_symlink(victim, p);
      };
      std::vector<std::string> env = {"VELK_TEMP_SEED=1515", "VELK_HOME=" + Work().string()};
      if (*named) env.push_back(named);
      RunResult r = RunVelk(c.args, Work(), env, plant);
      EXPECT_EQ(r.exitCode, 0) << r.out << Log();
      EXPECT_EQ(ReadWhole(victim), victimBytes);
      // The temporary names' links are still there, still pointing outside; the result names hold
      // the results themselves.
      for (const auto& p : planted) {
        bool result = std::find(c.writes.begin(), c.writes.end(), p.filename().string()) != c.writes.end();
        EXPECT_EQ(fs::is_symlink(p), !result) << p;
        if (!result) {
          EXPECT_EQ(fs::read_symlink(p), victim);
        }
        if (!result) fs::remove(p);
      }
      EXPECT_EQ(TempNames(Work()), std::vector<std::string>{});
      if (c.args[0] == "-x") {
        EXPECT_EQ(ReadWhole(dir_ / "b.gif"), "bee");
      }
      if (c.args[0] == "-d") {
        EXPECT_EQ(ReadWhole(dir_ / "a.vlk"), MakeArchive({{"b.gif", Raw("bee"), 3, ""}}));
      }
      if (c.args[0] == "-c") {
        EXPECT_GT(fs::file_size(dir_ / "pic.gif"), 100u);
      }
    }
  }
}

TEST_F(Safety, ALinkPlantedUnderTheLogsNameIsNotWrittenThrough) {
  TempDir outside;
  WriteWhole(outside / "victim", "somebody else's");
  fs::create_symlink(outside / "victim", dir_ / "velk.log");
  EXPECT_EQ(RunVelk({"-x", "missing.vlk"}, Work()).exitCode, 1);
  EXPECT_EQ(ReadWhole(outside / "victim"), "somebody else's");
}

// SIGINT, SIGTERM and SIGHUP at random moments of -d and -x: the run ends by the signal (or has
// finished), the archive is whole, and no temporary file is left.
TEST_F(Safety, SignalsEndARunWithoutLeavingTemporaryFiles) {
  const std::string big = NoiseBytes(6 << 20, 3);
  std::string stream;
  for (size_t at = 0; at < big.size(); at += 60000) stream += Raw(big.substr(at, 60000));
  const std::string archive = MakeArchive({{"big.gif", stream, static_cast<int32_t>(big.size()), ""},
                                           {"a.gif", Raw("ay"), 2, ""}});
  std::mt19937 random(1);
  int signalled = 0, finished = 0;
  for (const char* named : {"", "VELK_TEMP_NAMED=1"}) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      for (const char* option : {"-d", "-x"}) {
        for (int round = 0; round < 3; ++round) {
          SCOPED_TRACE(std::string(option) + " signal " + std::to_string(s) + (*named ? " named" : ""));
          WriteWhole(dir_ / "a.vlk", archive);
          fs::remove(dir_ / "big.gif");
          std::vector<std::string> env;
          if (*named) env.push_back(named);
          const long wait = static_cast<long>(random() % 40000);
          RunResult r = RunVelk({option, "a.vlk", std::string(option) == "-d" ? "a.gif" : "big.gif"}, Work(), env,
                                nullptr, [&](pid_t pid) {
                                  timespec pause{0, wait * 1000};
                                  nanosleep(&pause, nullptr);
                                  kill(pid, s);
                                });
          if (r.exitCode == 128 + s) {
            ++signalled;
          } else {
            EXPECT_EQ(r.exitCode, 0) << r.out;
            ++finished;
          }
          EXPECT_EQ(TempNames(Work()), std::vector<std::string>{});
          ReadArchive a = ReadArchiveBytes(ReadWhole(dir_ / "a.vlk"));
          EXPECT_TRUE(a.valid && a.trailing == 0 && a.Find("big.gif")) << a.problem;
          if (fs::exists(dir_ / "big.gif")) {
            EXPECT_EQ(ReadWhole(dir_ / "big.gif"), big);
          }
        }
      }
    }
  }
  std::printf("signalled runs: %d ended by the signal, %d finished first\n", signalled, finished);
  EXPECT_GT(signalled, 0);
}

TEST_F(Safety, LeftoversOfDeadRunsAreRemovedAndNothingElse) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::vector<std::string> leftovers = {velk::platform::TempFileNameFor(dead, "ABCDEFGH"),
                                              velk::platform::TempFileNameFor(dead, "QWERTYUI", ".gif")};
  const std::vector<std::string> kept = {velk::platform::TempFileNameFor(getpid(), "ABCDEFGH"),  // a live process
                                         "velk-tmp-notes", "velk-tmp-" + std::to_string(dead) + "-abcdefgh",
                                         "ABCDEFGH"};
  for (const auto& n : leftovers) WriteWhole(dir_ / n, "left by a killed run");
  for (const auto& n : kept) WriteWhole(dir_ / n, "not ours to remove");
  WriteWhole(dir_ / "a.vlk", MakeArchive({{"a.gif", Raw("ay"), 2, ""}}));
  ASSERT_EQ(RunVelk({"-x", "a.vlk"}, Work()).exitCode, 0);
  for (const auto& n : leftovers) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
}

TEST_F(Safety, EntryNamesWithControlBytesAreNotExtracted) {
  const std::vector<std::string> bad = {"a\x1b[2J.gif", "b\r.gif", "c\n.gif", "d\x7f.gif", std::string("e\x01.gif")};
  std::vector<TestEntry> entries = {{"ok.gif", Raw("fine"), 4, ""}};
  for (const auto& n : bad) entries.push_back({n, Raw("bad"), 3, ""});
  WriteWhole(dir_ / "a.vlk", MakeArchive(entries));
  RunResult r = RunVelk({"-x", "a.vlk"}, Work());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadWhole(dir_ / "ok.gif"), "fine");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(Work())) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.vlk", "ok.gif", "velk.log"}));
  // Each refused with its name in glyphs: nothing of it reaches a terminal.
  EXPECT_EQ(r.out.find_first_of("\x1b\r\x7f\x01"), std::string::npos);
  EXPECT_EQ(Log(),
            "The archive entry \"a\xE2\x86\x90[2J.gif\" has a control character in its name; it was not extracted.\n"
            "The archive entry \"b\xE2\x99\xAA.gif\" has a control character in its name; it was not extracted.\n"
            "The archive entry \"c\xE2\x97\x99.gif\" has a control character in its name; it was not extracted.\n"
            "The archive entry \"d\xE2\x8C\x82.gif\" has a control character in its name; it was not extracted.\n"
            "The archive entry \"e\xE2\x98\xBA.gif\" has a control character in its name; it was not extracted.\n");
}
