#include "compress/workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace velk {
namespace {

constexpr unsigned kMostWorkers = 64;

// One task: items are claimed by number; `state` of an item: 0 waiting, 1 taken, 2 done, 3 failed.
struct Task {
  size_t count = 0;
  bool (*work)(void*, size_t) = nullptr;
  void* context = nullptr;
  size_t next = 0;          // the next item to claim
  bool stop = false;        // an item failed: claim no more
  std::vector<unsigned char> state;
  unsigned helpers = 0;     // workers still inside the task
  size_t handed = 0;        // items the caller has handed on
};

class Pool {
 public:
  explicit Pool(unsigned threads) {
    platform::EndingSignalsHeld held;  // a break is taken by the thread that started the work
    for (unsigned k = 0; k < threads; ++k) std::thread([this] { Serve(); }).detach();
    threads_ = threads;
  }

  unsigned threads() const { return threads_; }

  // Hands the task to the workers, who start on it at once.
  void Start(size_t count, bool (*work)(void*, size_t), void* context) {
    std::lock_guard<std::mutex> hold(lock_);
    task_.count = count;
    task_.work = work;
    task_.context = context;
    task_.next = 0;
    task_.stop = false;
    task_.state.assign(count, 0);
    task_.helpers = 0;
    task_.handed = 0;
    ++generation_;
    wake_.notify_all();
  }

  // Works on the started task beside the workers and hands the finished items out in order.
  bool Finish(void (*finished)(void*, size_t), void* context) {
    std::unique_lock<std::mutex> hold(lock_);
    const size_t count = task_.count;
    size_t& handed = task_.handed;  // items given to `finished`; the next is waited for
    bool ok = true;
    while (handed < count) {
      if (task_.state[handed] == 2) {
        size_t item = handed++;
        hold.unlock();
        if (finished) finished(context, item);
        hold.lock();
        continue;
      }
      if (task_.state[handed] == 3) {
        ok = false;
        break;
      }
      if (!task_.stop && task_.next < count) {
        RunOne(hold);
        continue;
      }
      if (task_.stop && task_.state[handed] == 0) {  // never started: an earlier or later item failed
        ok = false;
        break;
      }
      done_.wait(hold);
    }
    Settle(hold);
    return ok;
  }

  // Stops a started task: no more items are claimed, and the workers are out of it on return.
  void Abandon() {
    std::unique_lock<std::mutex> hold(lock_);
    Settle(hold);
  }

 private:
  // Nothing of the task may be touched by a worker once this returns.
  void Settle(std::unique_lock<std::mutex>& hold) {
    task_.stop = true;
    done_.wait(hold, [this] { return task_.helpers == 0; });
    task_.count = 0;
  }

  // Claims and does the next item; the lock is held on entry and on return.
  void RunOne(std::unique_lock<std::mutex>& hold) {
    size_t item = task_.next++;
    task_.state[item] = 1;
    auto work = task_.work;
    void* context = task_.context;
    hold.unlock();
    bool ok = work(context, item);
    hold.lock();
    task_.state[item] = ok ? 2 : 3;
    if (!ok) task_.stop = true;
    // Only the caller waits on items, and only for the next one in order (or for a failure).
    if (!ok || item == task_.handed) done_.notify_all();
  }

  void Serve() {
    std::unique_lock<std::mutex> hold(lock_);
    unsigned long seen = generation_;
    for (;;) {
      wake_.wait(hold, [&] { return generation_ != seen; });
      seen = generation_;
      ++task_.helpers;
      while (!task_.stop && task_.next < task_.count) RunOne(hold);
      if (--task_.helpers == 0) done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  Task task_;
  unsigned long generation_ = 0;
  unsigned threads_ = 0;
};

std::mutex gStart;
Pool* gPool = nullptr;  // made once, kept for the whole run
std::mutex gBusy;       // one task at a time on the pool

}  // namespace

unsigned WorkerCount() {
  static const unsigned count = [] {
    if (const char* jobs = std::getenv("VELK_JOBS"); jobs && *jobs) {
      char* end = nullptr;
      long n = std::strtol(jobs, &end, 10);
      if (end && *end == 0 && n >= 1) return static_cast<unsigned>(std::min<long>(n, kMostWorkers));
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
  }();
  return count;
}

namespace {

Pool* ThePool() {
  std::lock_guard<std::mutex> hold(gStart);
  if (!gPool) gPool = new Pool(WorkerCount() - 1);
  return gPool;
}

bool RunAlone(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context) {
  for (size_t i = 0; i < count; ++i) {
    if (!work(context, i)) return false;
    if (finished) finished(context, i);
  }
  return true;
}

}  // namespace

bool RunInOrder(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context) {
  std::unique_lock<std::mutex> busy(gBusy, std::try_to_lock);
  if (count > 1 && WorkerCount() > 1 && busy.owns_lock()) {
    Pool* pool = ThePool();
    pool->Start(count, work, context);
    return pool->Finish(finished, context);
  }
  return RunAlone(count, work, finished, context);
}

StartedTask::StartedTask(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context)
    : count_(count), work_(work), finished_(finished), context_(context), busy_(gBusy, std::try_to_lock) {
  pooled_ = count > 1 && WorkerCount() > 1 && busy_.owns_lock();
  if (pooled_) ThePool()->Start(count, work, context);
}

StartedTask::~StartedTask() {
  if (pooled_ && !done_) ThePool()->Abandon();
}

bool StartedTask::Finish() {
  done_ = true;
  return pooled_ ? ThePool()->Finish(finished_, context_) : RunAlone(count_, work_, finished_, context_);
}

}  // namespace velk
