// The command-line modes under a limit on the address space (ulimit -v in a child): whatever the
// limit, a run ends by itself with 0 or 1, a file it had no memory for is named with the memory
// message, and nothing is left behind: no half-written file, no temporary, the archive as it was.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/background_thread.h"
#include "process_util.h"
#include "shell_command.h"

namespace {

using namespace velktest;
using velk::testing_support::ShellQuote;

struct Limited {
  bool exited = false;  // ended by itself, not by a signal
  int code = -1;
  std::string err;
};

// Runs velk with `args` in `dir` with at most `kilobytes` of address space.
Limited RunLimited(const std::filesystem::path& dir, size_t kilobytes, const std::string& args) {
  const std::string command = "cd " + ShellQuote(dir.string()) + " && ulimit -v " + std::to_string(kilobytes) +
                              " && exec " + ShellQuote(VELK_BINARY) + " -q " + args + " </dev/null >/dev/null 2>.err";
  Limited r;
  const int status = std::system(command.c_str());
  r.exited = WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : -1;
  r.err = ReadWhole(dir / ".err");
  std::filesystem::remove(dir / ".err");
  return r;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Put(std::string& s, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(value >> (8 * i));
}

// A 24-bit BMP of width x height whose pixels are picture-like: noise and zero runs, so that a
// large one is coded in many chunks and its zero-run form is made and undone.
std::string Bmp(uint32_t width, uint32_t height) {
  const uint32_t row = (width * 3 + 3) / 4 * 4, size = 54 + row * height;
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put(s, 2, size, 4);
  Put(s, 10, 54, 4);
  Put(s, 14, 40, 4);
  Put(s, 18, width, 4);
  Put(s, 22, height, 4);
  Put(s, 26, 1, 2);
  Put(s, 28, 24, 2);
  Put(s, 34, row * height, 4);
  std::mt19937 g(7);
  while (s.size() < size) {
    for (int i = 0; i < 3000; ++i) s += static_cast<char>(g() & 0x7F);
    s += std::string(g() % 900 + 1, '\0');
  }
  s.resize(size);
  return s;
}

}  // namespace

TEST(MemoryLimit, EveryModeEndsWithTheMemoryMessageAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
  TempDir dir;
  const std::string picture = Bmp(2500, 2000);  // 15 MB
  WriteWhole(dir / "big.bmp", picture);
  WriteWhole(dir / "small.bmp", Bmp(4, 4));
  ASSERT_EQ(velktest::Run(VELK_BINARY, {"-q", "-a", "t.vlk", "big.bmp", "small.bmp"}, dir.path()).exitCode, 0);
  const std::string archive = ReadWhole(dir / "t.vlk");
  std::filesystem::create_directory(dir / "out");
  std::filesystem::create_directory(dir / "add");
  WriteWhole(dir / "add" / "big.bmp", picture);

  // From too little for the large entry up to enough for it.
  bool refusedEach[2] = {false, false};
  for (size_t megabytes : {24, 40, 64, 100, 160}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const size_t limit = megabytes * 1024;
    std::filesystem::remove(dir / "velk.log");

    Limited t = RunLimited(dir.path(), limit, "-t t.vlk");
    ASSERT_TRUE(t.exited) << t.err;
    EXPECT_TRUE(t.code == 0 || (t.code == 1 && t.err == "velk: t.vlk: Not enough memory to load big.bmp.\n")) << t.err;
    refusedEach[0] |= t.code == 1;

    Limited x = RunLimited(dir / "out", limit, "-x ../t.vlk");
    ASSERT_TRUE(x.exited) << x.err;
    EXPECT_TRUE(x.code == 0 || (x.code == 1 && x.err.find("Not enough memory to load big.bmp.") != std::string::npos))
        << x.err;
    // Each file there is whole; the large one is there only when it came out.
    if (std::filesystem::exists(dir / "out" / "big.bmp")) {
      EXPECT_EQ(ReadWhole(dir / "out" / "big.bmp"), picture);
    }
    EXPECT_EQ(std::filesystem::exists(dir / "out" / "big.bmp"), x.code == 0);
    for (const std::string& name : Names(dir / "out"))
      EXPECT_TRUE(name == "big.bmp" || name == "small.bmp" || name == "velk.log") << name;
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    refusedEach[1] |= x.code == 1;

    const std::string empty("Velk1.1\0\0", 9);  // an archive of no entries
    WriteWhole(dir / "add" / "a.vlk", empty);
    Limited a = RunLimited(dir / "add", limit, "-a a.vlk big.bmp");
    ASSERT_TRUE(a.exited) << a.err;
    if (a.code == 1) {
      EXPECT_EQ(a.err, "velk: a.vlk: Not enough memory to load big.bmp.\n");
      EXPECT_EQ(ReadWhole(dir / "add" / "a.vlk"), empty);  // cut back to its entries
    } else {
      EXPECT_EQ(a.code, 0);
    }
    for (const std::string& name : Names(dir / "add"))
      EXPECT_TRUE(name == "a.vlk" || name == "big.bmp" || name == "velk.log") << name;
  }
  // The lowest limit is too little for -t and -x, which hold the large entry whole; -a codes its
  // file a batch at a time, so on a machine of few cores it may fit under every limit.
  EXPECT_TRUE(refusedEach[0] && refusedEach[1]);
  EXPECT_EQ(ReadWhole(dir / "t.vlk"), archive);
#endif
}

// Pools are sized from the cores the process may run on, not from every core of the machine.
TEST(MemoryLimit, CoresAreThoseOfTheAffinityMask) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  int first = 0;
  while (!CPU_ISSET(first, &old)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned cores = velk::platform::UsableCores();
  sched_setaffinity(0, sizeof old, &old);
  EXPECT_EQ(cores, 1u);
}
