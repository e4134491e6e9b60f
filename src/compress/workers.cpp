#include "compress/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/background_thread.h"

namespace velk {
namespace {

constexpr unsigned kMostWorkers = 64;

// The pool's threads sleep on a word of their own each. A task wakes the first two, and each
// thread woken wakes two more, so that the caller's cost of starting a task does not grow with
// the number of threads (a wake-up is a costly call on some machines, a virtual one above all).
// Only as many are woken as the task has items for.
struct alignas(64) Sleeper {
  std::atomic<unsigned> wake{0};  // the task it is woken for
};

class Pool {
 public:
  // Starts up to `threads` workers; where no more can be had, the task is shared by fewer.
  explicit Pool(unsigned threads) : sleepers_(new Sleeper[threads]) {
    for (; threads_ < threads; ++threads_) {
      std::thread worker;
      const unsigned k = threads_;
      if (!platform::StartHelperThread(worker, [this, k] { Serve(k); })) break;
      worker.detach();
    }
  }

  unsigned threads() const { return threads_; }

  // Hands the task to the workers, who start on it at once.
  void Start(size_t count, bool (*work)(void*, size_t), void* context) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      count_ = count;
      work_ = work;
      context_ = context;
      next_.store(0);
      stop_.store(false);
      if (states_ < count) {
        state_.reset(new std::atomic<int>[count]);
        states_ = count;
      }
      for (size_t i = 0; i < count; ++i) state_[i].store(kWaiting, std::memory_order_relaxed);
      handed_ = 0;
      woken_ = static_cast<unsigned>(std::min<size_t>(threads_, count - 1));
      ++generation_;
    }
    WakeFrom(0);
  }

  // Works on the started task beside the workers and hands the finished items out in order.
  bool Finish(void (*finished)(void*, size_t), void* context) {
    const size_t count = count_;
    bool ok = true;
    while (handed_ < count) {
      const unsigned seen = progress_.load();
      const int now = state_[handed_].load();
      if (now == kDone) {
        if (finished) finished(context, handed_);
        handed_.store(handed_ + 1);
        continue;
      }
      if (now == kFailed || (now == kWaiting && stop_.load())) {
        ok = false;  // failed, or never started: an earlier or later item failed
        break;
      }
      if (!RunOne()) progress_.wait(seen);
    }
    Settle();
    // An item that ran out of memory ran out for its caller, who is told here, on its own thread.
    if (outOfMemory_.exchange(false)) throw std::bad_alloc();
    return ok;
  }

  // Stops a started task: no more items are claimed, and the workers are out of it on return.
  void Abandon() { Settle(); }

 private:
  enum : int { kWaiting, kTaken, kDone, kFailed };

  // Wakes the two threads from `first` on, of those the task wakes: threads 2k + 2 and 2k + 3 are
  // woken by thread k, threads 0 and 1 by the caller.
  void WakeFrom(unsigned first) {
    for (unsigned k = first; k < first + 2 && k < woken_; ++k) {
      sleepers_[k].wake.store(generation_, std::memory_order_release);
      sleepers_[k].wake.notify_one();
    }
  }

  // Nothing of the task may be touched by a worker once this returns.
  void Settle() {
    stop_.store(true);
    std::unique_lock<std::mutex> hold(lock_);
    out_.wait(hold, [this] { return helpers_ == 0; });
    count_ = 0;
  }

  // Claims and does the next item: false when there is none to claim.
  bool RunOne() {
    if (stop_.load()) return false;
    const size_t item = next_.fetch_add(1);
    if (item >= count_) return false;
    bool ok = true;
    if (stop_.load()) {
      // Left waiting, never started; the caller learns of it below.
    } else {
      state_[item].store(kTaken);
      try {
        ok = work_(context_, item);
      } catch (const std::bad_alloc&) {
        outOfMemory_.store(true);
        ok = false;
      }
      if (!ok) stop_.store(true);
      state_[item].store(ok ? kDone : kFailed);
    }
    // Only the caller waits, and only for the next item in order (or for a failure). Both sides
    // store before they look at the other's word, so one of them always sees the other.
    if (!ok || stop_.load() || item == handed_.load()) {
      progress_.fetch_add(1);
      progress_.notify_all();
    }
    return true;
  }

  void Serve(unsigned k) {
    unsigned seen = 0;
    for (;;) {
      sleepers_[k].wake.wait(seen, std::memory_order_acquire);
      seen = sleepers_[k].wake.load(std::memory_order_acquire);
      {
        // In only for the task it was woken for: a thread woken late may find it over already.
        std::lock_guard<std::mutex> hold(lock_);
        if (generation_ != seen || count_ == 0) continue;
        ++helpers_;
      }
      WakeFrom(2 * k + 2);
      while (RunOne()) {
      }
      std::lock_guard<std::mutex> hold(lock_);
      if (--helpers_ == 0) out_.notify_all();
    }
  }

  std::unique_ptr<Sleeper[]> sleepers_;
  unsigned threads_ = 0;
  std::mutex lock_;               // over the task's start, and the workers' ins and outs
  std::condition_variable out_;   // the last worker left the task
  unsigned generation_ = 0;       // the task's number
  unsigned woken_ = 0;            // threads the task wakes
  unsigned helpers_ = 0;          // workers inside the task
  // The task: items are claimed by number.
  size_t count_ = 0;
  bool (*work_)(void*, size_t) = nullptr;
  void* context_ = nullptr;
  std::atomic<size_t> next_{0};   // the next item to claim
  std::atomic<bool> stop_{false};  // an item failed, or the task is over: claim no more
  std::unique_ptr<std::atomic<int>[]> state_;
  size_t states_ = 0;
  std::atomic<size_t> handed_{0};  // items the caller has handed on
  std::atomic<unsigned> progress_{0};  // moved on whenever the caller may have something to do
  std::atomic<bool> outOfMemory_{false};  // an item of the task could not have its memory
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
    return std::clamp(platform::UsableCores(), 1u, kMostWorkers);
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
  if (count > 1 && WorkerCount() > 1 && busy.owns_lock() && ThePool()->threads() > 0) {
    Pool* pool = ThePool();
    pool->Start(count, work, context);
    return pool->Finish(finished, context);
  }
  return RunAlone(count, work, finished, context);
}

StartedTask::StartedTask(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context)
    : count_(count), work_(work), finished_(finished), context_(context), busy_(gBusy, std::try_to_lock) {
  pooled_ = count > 1 && WorkerCount() > 1 && busy_.owns_lock() && ThePool()->threads() > 0;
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
