/*
 * Runs jobs one at a time on a thread that is started on first use and then kept. `busy_`, guarded
 * by the mutex, is the handover: Start waits for it to clear, stores the job and sets it, and
 * Serve clears it once the job has returned.
 */
#include "platform/background_thread.h"

#include <sched.h>
#include <unistd.h>

#include <system_error>

#include "platform/signals.h"

namespace velk::platform {

unsigned UsableCores() {
  long cores = 0;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(cores) : 1u;
}

bool StartHelperThread(std::thread& thread, std::function<void()> body) {
  // Must come before the thread is created, because a new thread inherits its creator's signal
  // mask.
  EndingSignalsHeld held;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

BackgroundThread::~BackgroundThread() {
  Wait();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundThread::Run(std::function<void()> job) {
  // Start copies the job instead of moving it, so it is still callable here after a failure.
  if (!Start(job)) job();
}

bool BackgroundThread::Start(const std::function<void()>& job) {
  Wait();
  if (!thread_.joinable() && !StartHelperThread(thread_, [this] { Serve(); })) return false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = job;
    busy_ = true;
  }
  changed_.notify_all();
  return true;
}

void BackgroundThread::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return !busy_; });
}

bool BackgroundThread::Idle() {
  std::lock_guard<std::mutex> hold(lock_);
  return !busy_;
}

void BackgroundThread::Serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stop_ || busy_; });
    // Tested before `stop_`, so a job already handed over runs before the thread ends.
    if (busy_) {
      std::function<void()> job = std::move(job_);
      // Released during the job so that Idle can answer meanwhile.
      hold.unlock();
      job();
      hold.lock();
      busy_ = false;
      changed_.notify_all();
      continue;
    }
    return;
  }
}

}  // namespace velk::platform
