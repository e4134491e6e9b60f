// Work spread over the processor's cores: a fixed set of worker threads, made on first use, that
// take the items of one task in turn while the calling thread hands out the finished ones in
// their order. Chunks of an entry are independent, so they are coded and decoded this way; the
// bytes are the same as on one core.
#pragma once

#include <cstddef>
#include <mutex>

namespace velk {

// How many threads work on a task: VELK_JOBS when it is set to a number from 1 up, else the
// number of cores this process may run on (both at most 64). Where fewer threads can be started,
// the tasks are shared by those there, or run on their callers alone.
unsigned WorkerCount();

// Runs work(context, i) for every i in [0, count), on up to WorkerCount() threads, the calling
// thread among them. finished(context, i) runs on the calling thread, for i = 0, 1, ... in order,
// once item i and every item before it are done. When work returns false for some item no new
// items are started, finished is not called for it or any later item, and the result is false.
// A task started while another one runs (from another thread) runs on its caller alone. An item
// that runs out of memory (std::bad_alloc) fails, and the call throws std::bad_alloc on the
// calling thread once no worker is in the task any more.
bool RunInOrder(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context);

// RunInOrder in two steps: the workers start on the items at once, while the caller does
// something else (writes what the task before made, say); Finish() then works beside them and
// hands out the finished items in order, with RunInOrder's result. Where RunInOrder would run on
// the caller alone, everything happens in Finish(). A task never finished is stopped when it goes
// (items under way end first). One started task at a time per thread.
class StartedTask {
 public:
  StartedTask(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context);
  ~StartedTask();
  StartedTask(const StartedTask&) = delete;
  StartedTask& operator=(const StartedTask&) = delete;
  bool Finish();

 private:
  size_t count_;
  bool (*work_)(void*, size_t);
  void (*finished_)(void*, size_t);
  void* context_;
  std::unique_lock<std::mutex> busy_;
  bool pooled_ = false, done_ = false;
};

// The same with callables.
template <typename Work, typename Finished>
bool RunInOrder(size_t count, Work&& work, Finished&& finished) {
  struct Both {
    Work* work;
    Finished* finished;
  } both{&work, &finished};
  return RunInOrder(
      count, [](void* c, size_t i) -> bool { return (*static_cast<Both*>(c)->work)(i); },
      [](void* c, size_t i) { (*static_cast<Both*>(c)->finished)(i); }, &both);
}

}  // namespace velk
