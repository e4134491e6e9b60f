// The memory a run's pictures share: reservations never pass the bound, come in the order they
// were asked for (a large one is not passed over by smaller ones behind it), and all of them end;
// and what a JPEG's first bytes say of its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "graphics/picture_memory.h"

namespace velk {
namespace {

void WaitUntil(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PictureMemory, AWaitingReservationIsNotPassedBySmallerOnes) {
  PictureMemory memory(100, "(a test's bound)");
  memory.Reserve(60);
  std::mutex lock;
  std::vector<char> order;
  std::thread big([&] {
    memory.Reserve(80);  // does not fit beside the 60
    { std::lock_guard<std::mutex> hold(lock); order.push_back('B'); }
    memory.Release(80);
  });
  WaitUntil([&] { return memory.waited() == 1; });
  std::thread small([&] {
    // Would fit beside the 60, but comes after the waiting one; and not beside the 80, so that it
    // is let in only once that one is done and has said so.
    memory.Reserve(30);
    { std::lock_guard<std::mutex> hold(lock); order.push_back('s'); }
    memory.Release(30);
  });
  WaitUntil([&] { return memory.waited() == 2; });
  EXPECT_EQ(memory.held(), 60u);
  memory.Release(60);
  big.join();
  small.join();
  EXPECT_EQ(order, (std::vector<char>{'B', 's'}));
  EXPECT_EQ(memory.held(), 0u);
  EXPECT_LE(memory.mostHeld(), 100u);
}

// Many jobs of random sizes up to the whole bound: together they never hold more than it, and
// every one of them gets its turn.
TEST(PictureMemory, ManyJobsStayWithinTheBoundAndAllFinish) {
  constexpr uint64_t kBound = 1000;
  PictureMemory memory(kBound, "(a test's bound)");
  std::atomic<uint64_t> inUse{0}, most{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 8; ++t)
    jobs.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 100; ++i) {
        const uint64_t bytes = 1 + random() % kBound;
        memory.Reserve(bytes);
        const uint64_t now = inUse.fetch_add(bytes) + bytes;
        uint64_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // the picture is worked on
        inUse.fetch_sub(bytes);
        memory.Release(bytes);
        finished.fetch_add(1);
      }
    });
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(finished.load(), 8 * 100);
  EXPECT_LE(most.load(), kBound);
  EXPECT_LE(memory.mostHeld(), kBound);
  EXPECT_EQ(memory.held(), 0u);
}

TEST(PictureMemory, WithoutABoundNothingWaits) {
  PictureMemory memory(0, "");
  memory.Reserve(uint64_t{1} << 40);
  memory.Reserve(uint64_t{1} << 40);
  EXPECT_EQ(memory.waited(), 0u);
}

// Only the frame header (the SOF marker before the first scan) says whether a JPEG is progressive.
TEST(PictureMemory, AJpegsFrameSaysWhetherItIsProgressive) {
  const std::vector<uint8_t> app0 = {0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  auto jpeg = [&](std::vector<uint8_t> rest, bool withApp0 = true) {
    std::vector<uint8_t> bytes = {0xFF, 0xD8};
    if (withApp0) bytes.insert(bytes.end(), app0.begin(), app0.end());
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool progressive;
  } cases[] = {
      {"baseline", jpeg({0xFF, 0xC0, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0}), false},
      {"progressive", jpeg({0xFF, 0xC2, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0}), true},
      {"progressive after a table and fill bytes",
       jpeg({0xFF, 0xC4, 0x00, 0x03, 0, 0xFF, 0xFF, 0xC2, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0}), true},
      {"arithmetic progressive", jpeg({0xFF, 0xCA, 0x00, 0x02}, false), true},
      {"a scan before any frame", jpeg({0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xC2}), false},
      {"cut short in a segment", jpeg({0xFF, 0xE1, 0x40, 0x00, 1, 2, 3}), false},
      {"no marker where one belongs", jpeg({0x12, 0x34, 0xFF, 0xC2}), false},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xC2}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(JpegIsProgressive(c.bytes.data(), c.bytes.size()), c.progressive) << c.what;
}

}  // namespace
}  // namespace velk
