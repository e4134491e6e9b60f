#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace velk::platform {
namespace {

constexpr int kStages = 3;
constexpr int kHooksPerStage = 8;

// Read by the signal handler: plain static storage of lock-free atomics, a slot written whole.
std::atomic<SignalHook> gHooks[kStages][kHooksPerStage];
bool gInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

extern "C" void OnTerminatingSignal(int sig) {
  const int saved = errno;  // the hooks' calls must not change what the interrupted code sees
  RunSignalHooks(true);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when this handler returns: the program ends by the signal
  errno = saved;
}

void RunAtExit() { RunSignalHooks(false); }

// With the SIGABRT handler installed, the abort that follows runs every stage, files included, so
// console and display hooks must bear a second run.
void RunAndTerminate() {
  RunSignalHooks(false);
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

}  // namespace

bool AddSignalHook(SignalStage stage, SignalHook hook) {
  InstallSignalHandlers();
  auto& slots = gHooks[static_cast<int>(stage)];
  for (auto& slot : slots)
    if (slot.load() == hook) return true;
  for (auto& slot : slots) {
    // Reset for each slot, because a failed exchange overwrites it with the slot's current hook.
    SignalHook empty = nullptr;
    if (slot.compare_exchange_strong(empty, hook)) return true;
  }
  return false;
}

void RemoveSignalHook(SignalHook hook) {
  for (auto& stage : gHooks)
    for (auto& slot : stage) {
      SignalHook expected = hook;
      slot.compare_exchange_strong(expected, nullptr);
    }
}

void RunSignalHooks(bool withFiles) {
  for (int stage = withFiles ? 0 : 1; stage < kStages; ++stage)
    for (auto& slot : gHooks[stage])
      if (SignalHook hook = slot.load()) hook();
}

void InstallSignalHandlers() {
  if (gInstalled) return;
  gInstalled = true;
  // Only where no one else handles the signal: a program that catches one for itself keeps it.
  for (int sig : kSignals) {
    struct sigaction old {};
    // The null action only queries. An ignored signal (SIG_IGN, as under nohup) is not SIG_DFL
    // either, so it stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    // Blocks the whole set while hooks run, so a second CTRL-C cannot re-enter them.
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);  // one at a time
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
  }
  std::atexit(RunAtExit);
  gPreviousTerminate = std::set_terminate(RunAndTerminate);
}

void WriteAll(int fd, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, bytes + done, length - done);
    // Interrupted before any byte was written: the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  static_assert(sizeof previous_ >= sizeof(sigset_t));
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, reinterpret_cast<sigset_t*>(previous_));
}

// Puts back the whole saved mask, so nested objects must end in reverse order, on the thread that
// made them.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(previous_), nullptr); }

}  // namespace velk::platform
