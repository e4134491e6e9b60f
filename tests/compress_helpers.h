// Shared by the compression tests: a scratch directory that is the current directory while a test
// runs, the working buffer, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "state/globals.h"
#include "commands/progress_box.h"

namespace velk::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Picture-like bytes: smooth runs with noise, some zero stretches, and random stretches that do
// not code well, so that both raw and coded chunks appear.
inline Bytes MixedBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  size_t i = 0;
  while (i < size) {
    size_t span = std::min<size_t>(size - i, 1 + rng() % 40000);
    int kind = static_cast<int>(rng() % 4);
    uint8_t level = static_cast<uint8_t>(rng());
    for (size_t k = 0; k < span; ++k, ++i) {
      switch (kind) {
        case 0: b[i] = static_cast<uint8_t>(level + rng() % 5); break;  // smooth
        case 1: b[i] = static_cast<uint8_t>(rng()); break;              // noise
        case 2: b[i] = (rng() % 7) ? 0 : static_cast<uint8_t>(rng()); break;  // mostly zeros
        default: b[i] = static_cast<uint8_t>((k / 3) % 7 * 30); break;  // flat areas
      }
    }
  }
  return b;
}

class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("velk-compress-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    if (!CompressBuffer) CompressBuffer = static_cast<uint8_t*>(std::malloc(kBufferSize));
    szMark[0] = static_cast<char>(219);
    szMark[1] = 0;
    console_ = &platform::InstallHeadless();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  // The files the test left in its directory, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  const platform::Cell& CellAt(int row, int column) const { return console_->screen.At(row, column); }
  // The columns of row 12 that hold a progress mark (219 in colour 9 on black).
  std::vector<int> MarkColumns() const {
    std::vector<int> columns;
    for (int c = 1; c <= 80; ++c)
      if (CellAt(12, c).ch == 219 && CellAt(12, c).attr == 0x09) columns.push_back(c);
    return columns;
  }

  ScreenProgress progress_;  // the progress row drawn as the screen's commands draw it
  std::filesystem::path previous_, dir_;
  platform::HeadlessConsole* console_ = nullptr;
};

inline Bytes Cat3(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

inline std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int c = first; c <= last; ++c) v.push_back(c);
  return v;
}

}  // namespace velk::testing
