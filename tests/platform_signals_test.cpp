// The signal registry: the hooks of a break run stage by stage, a removed hook does not run, and
// the program still ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/signals.h"

namespace velk::platform {
namespace {

int gPipe = -1;
void Say(char c) { WriteAll(gPipe, &c, 1); }
void Files() { Say('f'); }
void Console() { Say('c'); }
void Display() { Say('d'); }
void Removed() { Say('x'); }

// What the hooks wrote in a child that received `sig`, and how the child ended.
std::string RunChild(int sig, int* endedBy) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    gPipe = fds[1];
    // Added out of order, and one added twice: the stages decide the order, each runs once.
    AddSignalHook(SignalStage::kDisplay, Display);
    AddSignalHook(SignalStage::kConsole, Console);
    AddSignalHook(SignalStage::kFiles, Removed);
    AddSignalHook(SignalStage::kFiles, Files);
    AddSignalHook(SignalStage::kFiles, Files);
    RemoveSignalHook(Removed);
    raise(sig);
    _exit(7);
  }
  close(fds[1]);
  std::string said;
  char c;
  while (read(fds[0], &c, 1) == 1) said += c;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *endedBy = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  return said;
}

TEST(SignalRegistry, HooksRunStageByStageAndTheSignalEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    int endedBy = 0;
    EXPECT_EQ(RunChild(sig, &endedBy), "fcd") << sig;
    EXPECT_EQ(endedBy, sig);
  }
}

}  // namespace
}  // namespace velk::platform
