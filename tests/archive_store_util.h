// A test fixture for the archive store's operations: the working buffer, a headless console, the
// command-line message routing (errors go to velk.log) and a fresh current directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ui/reporter.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive_test_util.h"
#include "platform/console.h"
#include "process_util.h"
#include "state/globals.h"
#include "commands/progress_box.h"

namespace velktest {

// Bytes that no Huffman code makes shorter, from a fixed seed.
inline std::string NoiseBytes(size_t n, uint32_t seed = 1) {
  std::mt19937 generator(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(generator() & 0xFF);
  return s;
}

// The chunk stream of data kept raw: 2-byte length low byte first, kind 0, the bytes.
inline std::string RawStream(const std::string& data, size_t chunk) {
  std::string out;
  for (size_t i = 0; i < data.size(); i += chunk) {
    std::string part = data.substr(i, chunk);
    out += static_cast<char>(part.size() & 0xFF);
    out += static_cast<char>(part.size() >> 8);
    out += '\0';
    out += part;
  }
  return out;
}

// While one lives, adds keep a format-1.1 archive in that format (-a --format=1.1) and refuse
// what does not fit it, as adds always did before format 2.
struct Keep11Only {
  Keep11Only() { velk::SetKeepFormat11(true); }
  ~Keep11Only() { velk::SetKeepFormat11(false); }
  Keep11Only(const Keep11Only&) = delete;
  Keep11Only& operator=(const Keep11Only&) = delete;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_.resize(velk::kBufferSize);
    velk::CompressBuffer = buffer_.data();
    velk::platform::InstallHeadless();
    velk::SetRunMode(1);
    velk::iMouse = 0;
    velk::szMark[0] = static_cast<char>(219);
    velk::szMark[1] = 0;
    velk::iNumberOfArchiveFiles = 0;
    UseArchive("test.vlk");
  }
  void TearDown() override { velk::CompressBuffer = nullptr; }

  // Makes `name` (in the test directory) the current archive.
  void UseArchive(const std::string& name) {
    std::snprintf(velk::szChosenArchiveFile, sizeof velk::szChosenArchiveFile, "%s", (dir_ / name).c_str());
  }
  std::string ArchivePath() const { return velk::szChosenArchiveFile; }
  std::string ArchiveBytes() const { return ReadWhole(velk::szChosenArchiveFile); }
  void WriteArchive(const std::string& bytes) {
    WriteWhole(velk::szChosenArchiveFile, bytes);
    ASSERT_EQ(velk::ReadArchiveInfo(velk::szChosenArchiveFile), 0);
  }
  std::string Log() const { return ReadWhole(dir_ / "velk.log"); }
  // The names in the test directory other than the archive and the log, sorted.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      std::string n = e.path().filename().string();
      if (n != "velk.log" && e.path().string() != velk::szChosenArchiveFile) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  int IndexOf(const std::string& name) const {
    for (int i = 0; i < velk::iNumberOfArchiveFiles; ++i)
      if (name == velk::CurrentArchive[i].szName) return i;
    return -1;
  }

  TempDir dir_;
  ChangeDir cd_{dir_.path()};
  std::vector<uint8_t> buffer_;
  velk::ScreenProgress progress_;  // the progress row drawn as the screen's commands draw it
};

}  // namespace velktest
