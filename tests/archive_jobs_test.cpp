// The archive's chunks coded and decoded on many cores give exactly the bytes of one core: -a makes
// the same archive and -x the same files with VELK_JOBS=1 and with many workers, and a damaged
// entry is refused alike.
#include <gtest/gtest.h>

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
