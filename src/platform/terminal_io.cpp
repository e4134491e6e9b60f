#include "platform/terminal_io.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/signals.h"

namespace velk::platform {
namespace {

// The restore record. A signal handler reads it, so it is plain static storage, and `gArmed` is
// cleared before the record changes and set after it is complete.
volatile sig_atomic_t gArmed = 0;
int gFd = -1;
termios gSaved;
char gBytes[512];
size_t gLength = 0;

// What a continuation after a stop puts back.
volatile sig_atomic_t gResumeArmed = 0;
volatile sig_atomic_t gContinued = 0;
termios gProgram;
char gResumeBytes[512];
size_t gResumeLength = 0;

bool gStopHandlerInstalled = false;

extern "C" void OnStopSignal(int) {
  int savedErrno = errno;
  bool active = gArmed != 0;
  if (active) {
    WriteAll(gFd, gBytes, gLength);
    tcsetattr(gFd, TCSANOW, &gSaved);
  }
  // Stop as SIGTSTP would without this handler; execution goes on here when continued.
  struct sigaction dfl {}, mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (active && gArmed && gResumeArmed) {
    tcsetattr(gFd, TCSANOW, &gProgram);
    WriteAll(gFd, gResumeBytes, gResumeLength);
    gContinued = 1;
  }
  errno = savedErrno;
}

}  // namespace

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ConsoleWrite(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void ClearTerminal() {
  if (!StdoutIsTerminal()) return;
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
}

void ResetTextMode() {
  if (!StdoutIsTerminal()) return;
  // Leave the alternate screen and any graphics a viewer drew, show the cursor, clear.
  std::fputs("\033[?1049l\033[?25h\033[0m\033[H\033[2J", stdout);
  std::fflush(stdout);
}

void TerminalBell() {
  int fd = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
  if (fd < 0) return;
  ssize_t ignored = write(fd, "\a", 1);
  (void)ignored;
}

void RegisterTerminalRestore(int fd, const termios& saved, const std::string& bytes) {
  gArmed = 0;
  gFd = fd;
  gSaved = saved;
  gLength = std::min(bytes.size(), sizeof gBytes);
  std::memcpy(gBytes, bytes.data(), gLength);
  gArmed = 1;
}

void ClearTerminalRestore() {
  gArmed = 0;
  gResumeArmed = 0;
}

void RegisterTerminalResume(const termios& programMode, const std::string& bytes) {
  gResumeArmed = 0;
  gProgram = programMode;
  gResumeLength = std::min(bytes.size(), sizeof gResumeBytes);
  std::memcpy(gResumeBytes, bytes.data(), gResumeLength);
  gResumeArmed = 1;
}

void InstallTerminalStopHandler() {
  if (gStopHandlerInstalled) return;
  gStopHandlerInstalled = true;
  struct sigaction old {};
  if (sigaction(SIGTSTP, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

bool TakeTerminalContinued() {
  if (!gContinued) return false;
  gContinued = 0;
  return true;
}

void RestoreTerminalOnSignal() {
  if (!gArmed) return;
  gArmed = 0;
  gResumeArmed = 0;
  WriteAll(gFd, gBytes, gLength);
  tcsetattr(gFd, TCSANOW, &gSaved);
}

void InstallTerminalRestoreHandlers() { AddSignalHook(SignalStage::kConsole, RestoreTerminalOnSignal); }

}  // namespace velk::platform
