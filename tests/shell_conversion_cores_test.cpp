// "-c" on several cores gives what one core gives: the same files, byte for byte, the same velk.log
// and the same console bytes in the same order, refusals included, and files that two conversions
// share (one target for two sources, in either case of letters; a source that an earlier file's
// conversion overwrites) come out as one after another leaves them. A break during a run on many
// cores leaves no temporary file and only whole targets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "graphics/picture_memory.h"
#include "kit/codec_table.h"
#include "graphics_show_support.h"
#include "shell/conversion_batch.h"
#include "ui/reporter.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Every file of a directory and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = ReadFile(e.path());
  return files;
}

ColourAt Noise(unsigned seed) {
  return [seed](int x, int y) {
    uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return kit::Rgb{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8 | x), static_cast<uint8_t>(h >> 16)};
  };
}

// The pictures of a run: good ones of every source type, a damaged BMP, a truncated JPEG, a 1-bit and
// an 8-bit picture (which some targets refuse), and the files that conversions share.
void MakeSources() {
  for (int i = 0; i < 14; ++i) {
    const char* ext[] = {"bmp", "jpg", "pcx", "tga"};
    std::string name = "p" + std::to_string(10 + i) + "." + ext[i % 4];
    ASSERT_EQ(WritePicture(name, 120 + 37 * i, 90 + 23 * (i % 5), i % 4 == 2 ? 8 : 24, Noise(i)), 0) << name;
  }
  ASSERT_EQ(WritePicture("a.bmp", 120, 80, 24, Noise(100)), 0);  // a.bmp and a.gif: one target
  ASSERT_EQ(WritePicture("a.gif", 90, 60, 8, Noise(101)), 0);
  ASSERT_EQ(WritePicture("C.bmp", 70, 50, 24, Noise(102)), 0);   // C.tga and c.tga are one file
  ASSERT_EQ(WritePicture("c.jpg", 50, 70, 24, Noise(103)), 0);
  ASSERT_EQ(WritePicture("d.bmp", 64, 48, 24, Noise(104)), 0);   // d.bmp's TIFF replaces d.tif
  ASSERT_EQ(WritePicture("d.tif", 33, 22, 24, Noise(105)), 0);
  ASSERT_EQ(WritePicture("line.bmp", 40, 30, 1, Noise(106)), 0);
  ASSERT_EQ(WritePicture("pal.bmp", 40, 30, 8, Noise(107)), 0);
  WriteFile("bad.bmp", "BM but no picture at all");
  std::string jpeg = ReadFile("p11.jpg");
  WriteFile("short.jpg", jpeg.substr(0, jpeg.size() / 3));
}

struct Outcome {
  std::map<std::string, std::string> files;
  std::string out, err;
};

Outcome Convert(const fs::path& sources, const fs::path& run, int jobs, const std::string& type) {
  fs::remove_all(run);
  fs::copy(sources, run);
  const std::string velk = VELK_BINARY;
  Outcome o;
  o.out = Shell("cd " + ShellQuote(run.string()) + " && VELK_JOBS=" + std::to_string(jobs) + " " + ShellQuote(velk) +
                " -c '*.bmp' '*.jpg' '*.pcx' '*.tga' '*.gif' '*.tif' " + type + " </dev/null 2>../err; echo \"exit $?\"");
  o.err = ReadFile(run.parent_path() / "err");
  o.files = Snapshot(run);
  return o;
}

TEST(ConversionOnCores, AllCoresGiveWhatOneCoreGives) {
  ScratchDir dir;
  fs::create_directory("src");
  fs::current_path("src");
  MakeSources();
  fs::current_path("..");
  for (const char* type : {"tif", "tga", "gif", "jpg", "pcx"}) {
    SCOPED_TRACE(type);
    const Outcome one = Convert("src", "one", 1, type);
    ASSERT_TRUE(one.files.count("velk.log")) << "the run has refusals to log";
    EXPECT_NE(one.out.find("Loading p10.bmp"), std::string::npos);
    for (int round = 0; round < 2; ++round) {
      for (int jobs : {2, 8}) {
        SCOPED_TRACE("VELK_JOBS=" + std::to_string(jobs));
        const Outcome many = Convert("src", "many", jobs, type);
        EXPECT_EQ(many.out, one.out);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.files.size(), one.files.size());
        for (const auto& [name, bytes] : one.files) {
          auto it = many.files.find(name);
          ASSERT_NE(it, many.files.end()) << name;
          EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
      }
    }
  }
}

// Two sources that give one target: the later is refused, naming both, in its turn among the
// others' lines; names that differ only in case are two files with two targets.
TEST(ConversionOnCores, TwoSourcesNeverShareATarget) {
  ScratchDir dir;
  ASSERT_EQ(WritePicture("a.bmp", 120, 80, 24, Noise(1)), 0);
  ASSERT_EQ(WritePicture("a.gif", 90, 60, 8, Noise(2)), 0);
  ASSERT_EQ(WritePicture("C.bmp", 70, 50, 24, Noise(3)), 0);
  ASSERT_EQ(WritePicture("c.jpg", 50, 70, 24, Noise(4)), 0);
  const std::string velk = VELK_BINARY;
  std::string out = Shell("VELK_JOBS=8 " + ShellQuote(velk) + " -c '*.bmp' '*.gif' '*.jpg' tif </dev/null 2>&1; echo exit $?");
  kit::FileInfo a, c, C;
  ASSERT_EQ(kit::tiffinfo("a.tif", &a), 0);
  EXPECT_EQ(a.width, 120) << "a.bmp's a.tif is kept";
  ASSERT_EQ(kit::tiffinfo("c.tif", &c), 0);
  EXPECT_EQ(c.width, 50);
  ASSERT_EQ(kit::tiffinfo("C.tif", &C), 0);
  EXPECT_EQ(C.width, 70);
  const size_t refused = out.find("velk: a.bmp and a.gif both give a.tif; a.gif was not converted.\n");
  EXPECT_NE(refused, std::string::npos) << out;
  EXPECT_LT(out.find("Converting C.bmp to C.tif ..."), refused) << out;
  EXPECT_GT(out.find("Converting c.jpg to c.tif ..."), refused) << out;
  EXPECT_EQ(out.substr(out.size() - 7), "exit 1\n") << out;
}

// A GIF that promises a picture of `width` x `length` and holds no pixels (its header is all that
// is read before a picture is refused for its size).
void WriteGifHeaderOnly(const std::string& name, int width, int length) {
  std::string g = "GIF89a";
  auto put16 = [&g](int v) { g.push_back(static_cast<char>(v & 0xFF)), g.push_back(static_cast<char>(v >> 8)); };
  put16(width), put16(length);
  g += std::string("\xF7\0\0", 3) + std::string(768, '\x40');
  g += ',';
  put16(0), put16(0), put16(width), put16(length);
  g += std::string("\0\x08\0;", 4);
  WriteFile(name, g);
}

// With room for one picture at a time, the jobs of a run on many workers wait for each other
// instead of failing, and every file comes out as on one worker; a picture that could never fit
// is refused with its size and the bound, by the batch and by the program (VELK_MAX_MEMORY).
TEST(ConversionOnCores, JobsBeyondTheMemoryBoundWaitTheirTurn) {
  ScratchDir dir;
  std::vector<ConversionItem> items;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bmp";
    ASSERT_EQ(WritePicture(name, 300, 200, i % 2 ? 8 : 24, Noise(i)), 0);
    items.push_back({name, "p" + std::to_string(i) + ".tga", "", false});
  }
  ConvertBatch(items, 100, 1);
  const std::map<std::string, std::string> alone = Snapshot(".");
  for (const ConversionItem& item : items) fs::remove(item.target);
  WriteGifHeaderOnly("huge.gif", 20000, 20000);
  items.insert(items.begin() + 3, ConversionItem{"huge.gif", "huge.tga", "", false});
  PictureSource one;
  one.width = 300, one.length = 200, one.bitsPerPixel = 24, one.type = kBmp, one.fileBytes = 300 * 200 * 3 + 54;
  const uint64_t bound = PictureBytes(one, kTga) * 3 / 2;


  PictureMemory memory(bound, "(the test's bound)");
  // The whole bound is held until a job has had to wait for it.
  memory.Reserve(bound);
  std::thread holder([&memory, bound] {
    while (memory.waited() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    memory.Release(bound);
  });
  RecordingReporter record(CurrentReporter());
  {
    ReporterOverride to(record);
    ConvertBatch(items, 100, 4, {}, {}, &memory);
  }
  holder.join();
  EXPECT_GT(memory.waited(), 0u) << "no job was held back";
  EXPECT_LE(memory.mostHeld(), bound);
  EXPECT_EQ(memory.held(), 0u);
  std::string said;
  for (const std::string& text : record.Texts()) said += text + "\n";
  const std::string refusal = "huge.gif is 20000x20000, ";
  const size_t at = said.find(refusal);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_NE(said.find(" MB: more than the " + std::to_string(bound >> 20) + " MB a picture may take (the test's bound).", at),
            std::string::npos) << said;
  std::map<std::string, std::string> many = Snapshot(".");
  many.erase("huge.gif");
  EXPECT_EQ(many, alone);

  const std::string velk = VELK_BINARY;
  const std::string out = Shell("VELK_MAX_MEMORY=" + std::to_string((bound >> 20) + 1) + " VELK_JOBS=4 " + ShellQuote(velk) +
                                " -c huge.gif p1.bmp tif </dev/null 2>&1; echo exit $?");
  EXPECT_NE(out.find("velk: huge.gif is 20000x20000, "), std::string::npos) << out;
  EXPECT_NE(out.find(" MB a picture may take (VELK_MAX_MEMORY).\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists("p1.tif")) << out;
  EXPECT_EQ(out.substr(out.size() - 7), "exit 1\n") << out;
}

// A break (SIGINT or SIGTERM) at a random moment of a run on many cores: the run ends by the signal (or had finished),
// no temporary file is left, and every target there is whole (as one core writes it).
TEST(ConversionOnCores, ABreakLeavesNoTemporaryFiles) {
  ScratchDir dir;
  fs::create_directory("src");
  for (int i = 0; i < 24; ++i)
    ASSERT_EQ(WritePicture("src/p" + std::to_string(10 + i) + ".bmp", 500, 400, 24, Noise(i)), 0);
  const std::string velk = VELK_BINARY;
  Shell("cp -r src ref && cd ref && VELK_JOBS=1 " + ShellQuote(velk) + " -c '*.bmp' tif >/dev/null 2>&1 </dev/null");
  const std::map<std::string, std::string> reference = Snapshot("ref");
  std::mt19937 random(7);
  int signalled = 0;
  // The third way: room for one picture at a time, so that most jobs wait for memory at the break.
  for (const char* named : {"VELK_TEMP_NAMED=1", "VELK_TEMP_NAMED=", "VELK_TEMP_NAMED= VELK_MAX_MEMORY=18"}) {
    const bool bounded = std::string(named).find("MEMORY") != std::string::npos;
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(named) + " round " + std::to_string(round));
      fs::remove_all("run");
      fs::copy("src", "run");
      const long wait = static_cast<long>(random() % 150000);
      pid_t pid = fork();
      if (pid == 0) {
        if (chdir("run") != 0) _exit(126);
        if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(126);
        if (named[16] == '1') putenv(const_cast<char*>(named));
        else unsetenv("VELK_TEMP_NAMED");
        if (bounded) setenv("VELK_MAX_MEMORY", "18", 1);
        setenv("VELK_JOBS", "8", 1);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execl(velk.c_str(), velk.c_str(), "-c", "*.bmp", "tif", static_cast<char*>(nullptr));
        _exit(127);
      }
      timespec pause{0, wait * 1000};
      nanosleep(&pause, nullptr);
      const int sent = round % 2 ? SIGTERM : SIGINT;
      kill(pid, sent);
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), sent);
        ++signalled;
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }
      for (const auto& [name, bytes] : Snapshot("run")) {
        EXPECT_EQ(name.find("velk-tmp-"), std::string::npos) << name;
        auto it = reference.find(name);
        ASSERT_NE(it, reference.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " is not whole";
      }
    }
  }
  EXPECT_GT(signalled, 0);
}

}  // namespace
}  // namespace velk
