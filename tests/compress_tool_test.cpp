// velkcodec from outside: split then unsplit gives every file back, the coder's known vectors
// come out, and errors name the file and end with a non-zero status.
#include <sys/wait.h>

#include <cstdio>

#include "compress_helpers.h"

namespace velk::testing {
namespace {

struct ToolRun {
  int status;
  std::string output;  // standard output and error
};

ToolRun Velkcodec(const std::string& arguments) {
  std::string command = std::string(VELK_TOOL_velkcodec) + " " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(CompressTest, VelkcodecSplitUnsplitEveryType) {
  const char* types[] = {"bmp", "gif", "jpg", "pcx", "tga", "tif", "0", "5"};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    Bytes file = MixedBytes(150001, static_cast<uint32_t>(type[0]));
    WriteAll("picture", file);
    ASSERT_EQ(Velkcodec(std::string("split picture stream ") + type).status, 0);
    ASSERT_EQ(Velkcodec("unsplit stream back").status, 0);
    EXPECT_EQ(ReadAll("back"), file);
    ASSERT_EQ(Velkcodec("rle picture form").status, 0);
    ASSERT_EQ(Velkcodec("unrle form plain").status, 0);
    EXPECT_EQ(ReadAll("plain"), file);
  }
}

// The archive's paths in one call each; the temporary file of the zero-run form is gone after.
TEST_F(CompressTest, VelkcodecAddExtract) {
  for (const char* type : {"bmp", "gif", "tif"}) {
    SCOPED_TRACE(type);
    Bytes file = MixedBytes(100000, 77);
    WriteAll("picture", file);
    ASSERT_EQ(Velkcodec(std::string("add picture stored ") + type).status, 0);
    // The stored data is the chunk stream of the zero-run form for bmp and tif, of the file for gif.
    bool zeroRuns = std::string(type) != "gif";
    if (zeroRuns) {
      ASSERT_EQ(Velkcodec("rle picture form").status, 0);
      ASSERT_EQ(Velkcodec(std::string("split form expected ") + type).status, 0);
    } else {
      ASSERT_EQ(Velkcodec(std::string("split picture expected ") + type).status, 0);
    }
    EXPECT_EQ(ReadAll("stored"), ReadAll("expected"));
    ASSERT_EQ(Velkcodec(std::string("extract stored back ") + type).status, 0);
    EXPECT_EQ(ReadAll("back"), file);
    for (auto& f : Files())  // no temporary name (8 capital letters) is left
      EXPECT_FALSE(f.size() == 8 && f.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) << f;
    for (auto& f : Files()) std::filesystem::remove(f);
  }
  WriteAll("damaged", {0x10, 0x00, 0x01, 0x41});
  ToolRun run = Velkcodec("extract damaged out tga");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"damaged"});
}

TEST_F(CompressTest, VelkcodecHuff) {
  WriteAll("abra", FromText("abracadabra"));
  ToolRun run = Velkcodec("huff abra coded");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadAll("coded"), (Bytes{0x0B, 0x00, 0x05, 0x61, 0x01, 0x31, 0x01, 0xE6, 0x30, 0x38, 0xC8,
                                     0x07, 0x5C, 0x80, 0xFB, 0x74, 0x56, 0xE0}));
  EXPECT_EQ(Velkcodec("unhuff coded back").status, 0);
  EXPECT_EQ(ReadAll("back"), FromText("abracadabra"));
  WriteAll("big", Bytes(65501, 1));
  run = Velkcodec("huff big coded");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("big"), std::string::npos);
}

TEST_F(CompressTest, VelkcodecErrors) {
  ToolRun run = Velkcodec("unsplit missing out");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("missing"), std::string::npos) << run.output;

  WriteAll("damaged", {0x10, 0x00, 0x01, 0x41});  // a payload of 16 bytes, only 1 there
  run = Velkcodec("unsplit damaged out");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("damaged"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists("out"));

  WriteAll("bad", {0x05, 0x00, 0x02, 0x61, 0x00});
  run = Velkcodec("unhuff bad out");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("bad"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists("out"));

  EXPECT_EQ(Velkcodec("split damaged out xyz").status, 2);
  EXPECT_EQ(Velkcodec("unsplit damaged").status, 2);
  EXPECT_EQ(Velkcodec("frobnicate a b").status, 2);
}

}  // namespace
}  // namespace velk::testing
