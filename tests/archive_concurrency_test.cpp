// Several runs of the program on one archive at once: adds with adds, adds with deletes, deletes
// with deletes, extractions during a delete. The archive's bytes, read by the independent reader,
// must show exactly the effect of every command that reported success, and nothing of one that
// was refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive_bytes_reader.h"
#include "archive_store_util.h"
#include "archive_test_util.h"
#include "process_util.h"

using namespace velktest;

namespace {

// The program under test; VELK_BINARY_UNDER_TEST runs the same rounds against another build.
std::string Program() {
  const char* other = std::getenv("VELK_BINARY_UNDER_TEST");
  return other && *other ? other : VELK_BINARY;
}

// Starts the program in `directory` with its output thrown away; the caller waits for it.
pid_t Start(const std::vector<std::string>& args, const std::filesystem::path& directory) {
  return StartQuietly(Program(), args, directory);
}

int Finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One command of a round and what it must have done when it exits 0.
struct Command {
  char option;                     // 'a', 'd' or 'x'
  std::vector<std::string> names;  // the files added, the entries deleted or extracted
};

struct Scenario {
  const char* title;
  std::vector<std::string> start;  // the archive's entries before the round
  std::vector<Command> commands;   // started together
};

class Concurrent : public ::testing::Test {
 protected:
  void SetUp() override {
    // One large entry makes a delete's rewrite take a while; the small ones are what the commands
    // add and delete.
    files_["big.gif"] = NoiseBytes(4 << 20, 7);
    for (int i = 1; i <= 4; ++i) files_["s" + std::to_string(i) + ".gif"] = NoiseBytes(3000 + 1000 * i, 10 + i);
    std::vector<std::string> args{"-a", "ref.vlk"};
    for (const auto& [name, bytes] : files_) {
      WriteWhole(dir_ / name, bytes);
      args.push_back(name);
    }
    // Each file's entry as an undisturbed add stores it.
    ASSERT_EQ(Finish(Start(args, dir_.path())), 0);
    ReadArchive ref = ReadArchiveBytes(ReadWhole(dir_ / "ref.vlk"));
    ASSERT_TRUE(ref.valid) << ref.problem;
    for (const auto& e : ref.entries) reference_[e.name] = e;
    ASSERT_EQ(reference_.size(), files_.size());
  }

  std::string ArchiveOf(const std::vector<std::string>& names) {
    std::vector<TestEntry> entries;
    for (const auto& n : names) entries.push_back({n, reference_[n].stored, static_cast<int32_t>(reference_[n].oldSize), ""});
    return MakeArchive(entries);
  }

  // Runs one round; an empty result when every check held, else what went wrong.
  std::string Round(const Scenario& s, std::mt19937& random) {
    WriteWhole(dir_ / "a.vlk", ArchiveOf(s.start));
    std::vector<std::filesystem::path> outs;
    std::vector<pid_t> pids;
    for (size_t i = 0; i < s.commands.size(); ++i) {
      const Command& c = s.commands[i];
      std::filesystem::path where = dir_.path();
      std::vector<std::string> args{std::string("-") + c.option, "a.vlk"};
      if (c.option == 'x') {
        where = dir_ / ("out" + std::to_string(i));
        std::filesystem::remove_all(where);
        std::filesystem::create_directory(where);
        args[1] = "../a.vlk";
      }
      outs.push_back(where);
      args.insert(args.end(), c.names.begin(), c.names.end());
      // A little jitter, so that the commands meet at different moments of each other's work.
      timespec pause{0, static_cast<long>(random() % 3000) * 1000};
      nanosleep(&pause, nullptr);
      pids.push_back(Start(args, where));
    }
    std::set<std::string> expected(s.start.begin(), s.start.end());
    std::string problems;
    std::vector<int> codes;
    for (pid_t pid : pids) codes.push_back(Finish(pid));
    for (size_t i = 0; i < s.commands.size(); ++i) {
      const Command& c = s.commands[i];
      if (codes[i] != 0 && codes[i] != 1) problems += " command " + std::to_string(i) + " ended with " + std::to_string(codes[i]) + ";";
      if (codes[i] != 0) {
        ++refused_;
        continue;
      }
      for (const auto& n : c.names) {
        if (c.option == 'a') expected.insert(n);
        if (c.option == 'd') expected.erase(n);
        if (c.option == 'x' && ReadWhole(outs[i] / n) != files_[n]) problems += " -x gave a wrong " + n + ";";
      }
    }
    ReadArchive a = ReadArchiveBytes(ReadWhole(dir_ / "a.vlk"));
    if (!a.valid) return problems + " archive unreadable: " + a.problem;
    if (a.trailing) problems += " " + std::to_string(a.trailing) + " bytes after the last entry;";
    std::set<std::string> present;
    for (const auto& [name, n] : a.NameCounts()) {
      present.insert(name);
      if (n > 1) problems += " " + name + " twice;";
    }
    for (const auto& e : a.entries) {
      auto ref = reference_.find(e.name);
      if (ref == reference_.end() || ref->second.stored != e.stored || ref->second.oldSize != e.oldSize)
        problems += " entry \"" + e.name + "\" is not the file's;";
    }
    for (const auto& n : expected)
      if (!present.count(n)) problems += " " + n + " missing;";
    for (const auto& n : present)
      if (!expected.count(n)) problems += " " + n + " still there;";
    return problems;
  }

  TempDir dir_;
  std::map<std::string, std::string> files_;
  std::map<std::string, ReadEntry> reference_;
  int refused_ = 0;
};

}  // namespace

TEST_F(Concurrent, CommandsOnOneArchiveAtOnceEachHaveTheirWholeEffect) {
  const std::vector<Scenario> scenarios = {
      {"-a with -a", {"big.gif"}, {{'a', {"s1.gif"}}, {'a', {"s2.gif"}}, {'a', {"s3.gif"}}}},
      {"-a with -d", {"big.gif", "s1.gif"}, {{'d', {"s1.gif"}}, {'a', {"s2.gif"}}}},
      {"-d with -d", {"big.gif", "s1.gif", "s2.gif", "s3.gif"}, {{'d', {"s1.gif"}}, {'d', {"s2.gif"}}, {'d', {"s3.gif"}}}},
      {"-x during -d", {"big.gif", "s1.gif", "s2.gif"}, {{'d', {"s1.gif"}}, {'x', {"s2.gif", "big.gif"}}, {'x', {"s2.gif"}}}},
  };
  constexpr int kRounds = 8;  // per scenario
  std::mt19937 random(15);
  int failed = 0;
  for (const Scenario& s : scenarios) {
    int failedHere = 0;
    for (int round = 0; round < kRounds; ++round) {
      std::string problems = Round(s, random);
      if (problems.empty()) continue;
      ++failedHere;
      ADD_FAILURE() << s.title << ", round " << round << ":" << problems;
    }
    std::printf("%s: %d of %d rounds failed\n", s.title, failedHere, kRounds);
    failed += failedHere;
  }
  std::printf("%d rounds, %d failed, %d commands refused (exit 1)\n", kRounds * static_cast<int>(scenarios.size()),
              failed, refused_);
  RecordProperty("failed", failed);
  EXPECT_EQ(failed, 0);
}
