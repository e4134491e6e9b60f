// Work spread over the processor's cores: a fixed set of worker threads, made on first use, that
// take the items of one task in turn while the calling thread hands out the finished ones in
// their order. Chunks of an entry are independent, so they are coded and decoded this way; the
// bytes are the same as on one core.
#pragma once

#include <cstddef>

namespace velk {

// How many threads work on a task: VELK_JOBS when it is set to a number from 1 up, else the
// number of cores (both at most 64).
unsigned WorkerCount();

// Runs work(context, i) for every i in [0, count), on up to WorkerCount() threads, the calling
// thread among them. finished(context, i) runs on the calling thread, for i = 0, 1, ... in order,
// once item i and every item before it are done. When work returns false for some item no new
// items are started, finished is not called for it or any later item, and the result is false.
// A task started while another one runs (from another thread) runs on its caller alone.
bool RunInOrder(size_t count, bool (*work)(void*, size_t), void (*finished)(void*, size_t), void* context);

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
