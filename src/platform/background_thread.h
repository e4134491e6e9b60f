// A thread kept for work done beside the caller's, one job at a time: a batch that needs such a
// helper for every file starts one thread, not one a file (a thread costs a millisecond to start
// on some machines). The thread is started with the first job and holds off the signals that end
// the run, which stay with the thread that owns the console.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velk::platform {

// The cores this process may run on (its affinity mask, as `taskset` and cgroups set it), at least
// 1: what every pool of threads is sized from.
unsigned UsableCores();

// Starts `body` on a new thread that holds off the signals that end the run (they stay with the
// thread that owns the console). False, with `thread` untouched, when no thread can be had.
bool StartHelperThread(std::thread& thread, std::function<void()> body);

class BackgroundThread {
 public:
  BackgroundThread() = default;
  ~BackgroundThread();
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // Starts `job` on the thread; a job started before is waited for first. Where no thread can be
  // had, the job runs here and now.
  void Run(std::function<void()> job);
  // The same, except that where no thread can be had the job is not run: false then.
  bool Start(const std::function<void()>& job);
  // Waits until the job started last has ended.
  void Wait();
  // Whether it has ended (or none was started).
  bool Idle();

 private:
  void Serve();
  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velk::platform
