// Files synced and named behind the thread that wrote them: each takes its name with the bytes
// written, each is said once under the tag of the thread that handed it, one that cannot be named
// is said with its error and leaves nothing, and without threads of its own the hand-over does it
// at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/commits_behind.h"
#include "platform/new_files.h"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

class CommitsBehindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velk_behind_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Writes `bytes` as a new file that is to become `target`, and commits it.
  static bool Write(const std::string& target, const std::string& bytes) {
    NewFile file;
    if (!file.Begin(target)) return false;
    if (write(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
    return file.Commit();
  }
  std::string dir_;
};

TEST_F(CommitsBehindTest, EachFileTakesItsNameAndIsSaidOnceUnderItsTag) {
  for (unsigned threads : {4u, 0u}) {
    SCOPED_TRACE(threads);
    std::mutex lock;
    std::map<uint64_t, std::vector<int>> said;
    {
      CommitsBehind behind(threads, 3, [&](uint64_t tag, int error) {
        std::lock_guard<std::mutex> hold(lock);
        said[tag].push_back(error);
      });
      std::vector<std::thread> writers;
      for (uint64_t w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
          for (int i = 0; i < 5; ++i) {
            CommitsBehind::Handing handing(behind, w * 10 + i);
            const std::string name = In("f" + std::to_string(threads) + "_" + std::to_string(w) + "_" + std::to_string(i));
            EXPECT_TRUE(Write(name, name + " bytes"));
            EXPECT_EQ(handing.files(), 1u);
          }
        });
      for (std::thread& t : writers) t.join();
    }  // every file handed is committed here
    ASSERT_EQ(said.size(), 20u);
    for (const auto& [tag, errors] : said) EXPECT_EQ(errors, std::vector<int>{0}) << tag;
    for (uint64_t w = 0; w < 4; ++w)
      for (int i = 0; i < 5; ++i) {
        const std::string name = In("f" + std::to_string(threads) + "_" + std::to_string(w) + "_" + std::to_string(i));
        EXPECT_EQ(Read(name), name + " bytes");
      }
  }
  // A thread without a Handing commits at once, as before.
  EXPECT_TRUE(Write(In("alone"), "alone"));
  EXPECT_EQ(Read(In("alone")), "alone");
}

// The file's folder is gone by the time it is to be named: the error is said under its tag, and
// nothing is left.
TEST_F(CommitsBehindTest, AFileThatCannotBeNamedIsSaidWithItsError) {
  fs::create_directory(In("sub"));
  std::vector<std::pair<uint64_t, int>> said;
  std::mutex lock;
  {
    CommitsBehind behind(2, 4, [&](uint64_t tag, int error) {
      std::lock_guard<std::mutex> hold(lock);
      said.push_back({tag, error});
    });
    CommitsBehind::Handing handing(behind, 7);
    NewFile file;
    ASSERT_TRUE(file.Begin(In("sub/x")));
    ASSERT_EQ(write(file.fd(), "x", 1), 1);
    std::error_code ignored;
    if (!fs::remove(In("sub"), ignored)) GTEST_SKIP() << "the file system names files while they are written";
    EXPECT_TRUE(file.Commit());  // handed over: the answer comes later
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].first, 7u);
  EXPECT_EQ(said[0].second, ENOENT);
  EXPECT_FALSE(fs::exists(In("sub")));
}

}  // namespace
}  // namespace velk::platform
