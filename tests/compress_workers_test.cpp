// The worker pool: every item of a task done once, the finished ones handed out in order on the
// caller's thread, a failure stopping the task, a started task left unfinished stopping cleanly,
// and a second caller at the same time served on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "compress/workers.h"

using namespace velk;

namespace {

// A few microseconds of work that the compiler cannot drop.
unsigned Busy(size_t item) {
  unsigned x = static_cast<unsigned>(item) * 2654435761u;
  for (int k = 0; k < 200; ++k) x = x * 1103515245u + 12345u;
  return x;
}

}  // namespace

TEST(WorkerPool, ManyTasksInARowDoEveryItemOnceAndHandThemOutInOrder) {
  // Task sizes around the number of threads, one after another without a pause, the way an add
  // starts batch after batch: a lost wake-up hangs, a double claim counts twice.
  std::mt19937 random(7);
  const std::thread::id caller = std::this_thread::get_id();
  for (int task = 0; task < 3000; ++task) {
    const size_t count = task % 7 == 0 ? random() % 400 + 1 : random() % (2 * WorkerCount() + 3) + 1;
    std::vector<std::atomic<int>> done(count);
    std::vector<size_t> handed;
    bool onCaller = true;
    ASSERT_TRUE(RunInOrder(
        count,
        [&](size_t i) {
          if (task % 3 == 0) Busy(i);
          done[i].fetch_add(1);
          return true;
        },
        [&](size_t i) {
          onCaller = onCaller && std::this_thread::get_id() == caller && done[i].load() == 1;
          handed.push_back(i);
        }))
        << task;
    ASSERT_TRUE(onCaller) << task;
    ASSERT_EQ(handed.size(), count) << task;
    for (size_t i = 0; i < count; ++i) ASSERT_TRUE(handed[i] == i && done[i].load() == 1) << task << " item " << i;
  }
}

TEST(WorkerPool, AFailedItemStopsTheTaskAndNothingAfterItIsHandedOut) {
  for (size_t failing : {size_t{0}, size_t{1}, size_t{5}, size_t{63}, size_t{199}}) {
    for (int round = 0; round < 50; ++round) {
      std::atomic<int> runs{0};
      std::vector<size_t> handed;
      const bool ok = RunInOrder(
          200,
          [&](size_t i) {
            runs.fetch_add(1);
            Busy(i);
            return i != failing;
          },
          [&](size_t i) { handed.push_back(i); });
      EXPECT_FALSE(ok) << failing;
      // A prefix of the items before the failed one, in order.
      ASSERT_LE(handed.size(), failing);
      for (size_t i = 0; i < handed.size(); ++i) ASSERT_EQ(handed[i], i);
      ASSERT_LE(runs.load(), 200);
    }
  }
}

TEST(WorkerPool, AStartedTaskRunsBesideTheCallerAndStopsWhenLeftUnfinished) {
  std::atomic<int> runs{0};
  std::vector<size_t> handed;
  struct Context {
    std::atomic<int>* runs;
    std::vector<size_t>* handed;
  } context{&runs, &handed};
  auto work = [](void* c, size_t i) {
    Busy(i);
    static_cast<Context*>(c)->runs->fetch_add(1);
    return true;
  };
  auto finished = [](void* c, size_t i) { static_cast<Context*>(c)->handed->push_back(i); };
  {
    StartedTask task(500, work, finished, &context);
    for (int k = 0; k < 1000; ++k) Busy(static_cast<size_t>(k));  // the caller's own work meanwhile
    EXPECT_TRUE(task.Finish());
  }
  EXPECT_EQ(runs.load(), 500);
  ASSERT_EQ(handed.size(), 500u);
  for (size_t i = 0; i < 500; ++i) ASSERT_EQ(handed[i], i);

  // Left without Finish: once it is gone no item runs any more, and the pool serves the next task.
  for (int round = 0; round < 200; ++round) {
    runs = 0;
    handed.clear();
    { StartedTask left(300, work, finished, &context); }
    const int after = runs.load();
    for (int k = 0; k < 200; ++k) Busy(static_cast<size_t>(k));
    ASSERT_EQ(runs.load(), after) << round;
    EXPECT_TRUE(handed.empty());
    ASSERT_TRUE(RunInOrder(
        20, [](size_t) { return true; }, [](size_t) {}));
  }
}

TEST(WorkerPool, TwoCallersAtOnceBothGetEveryItemInOrder) {
  auto caller = [](int seed, bool* good) {
    std::mt19937 random(static_cast<unsigned>(seed));
    *good = true;
    for (int task = 0; task < 500 && *good; ++task) {
      const size_t count = random() % 100 + 1;
      std::vector<int> done(count, 0);
      size_t next = 0;
      bool ok = RunInOrder(
          count,
          [&](size_t i) {
            done[i] += 1;
            return true;
          },
          [&](size_t i) { *good = *good && i == next++ && done[i] == 1; });
      *good = *good && ok && next == count;
    }
  };
  bool first = false, second = false;
  std::thread other(caller, 2, &second);
  caller(1, &first);
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}
