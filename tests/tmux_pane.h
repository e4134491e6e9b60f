// A program in a tmux pane of its own: keys and clicks sent to it, the pane read back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell_command.h"

namespace velk::testing_support {

class Tmux {
 public:
  // A tmux server of its own, without a configuration file: neither the user's sessions and
  // settings nor another test's can change what the pane shows.
  explicit Tmux(const std::string& command, int columns = 80, int rows = 25, const std::string& name = "velk-mainscreen") {
    name_ = name + "-" + std::to_string(getpid());
    tmux_ = "tmux -L " + name_ + " -f /dev/null ";
    Shell(tmux_ + "kill-server 2>/dev/null");
    Shell(tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -s " + name_ + " " + ShellQuote(command));
  }
  ~Tmux() { Shell(tmux_ + "kill-server 2>/dev/null"); }
  void Keys(const std::string& keys) { Shell(tmux_ + "send-keys -t " + name_ + " " + keys); }
  void Literal(const std::string& bytes) { Shell(tmux_ + "send-keys -l -t " + name_ + " " + ShellQuote(bytes)); }
  // A left click at a text cell, as an xterm reports it (SGR mouse mode): press, then release.
  void Click(int row, int column) {
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    Literal("\x1b[<0;" + at + "M");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Literal("\x1b[<0;" + at + "m");
  }
  std::string Capture() { return Shell(tmux_ + "capture-pane -p -t " + name_); }
  // What the program writes to the terminal from now on goes (also) into `path`, until StopPipe.
  void Pipe(const std::string& path) { Shell(tmux_ + "pipe-pane -o -t " + name_ + " " + ShellQuote("cat >> " + ShellQuote(path))); }
  void StopPipe() { Shell(tmux_ + "pipe-pane -t " + name_); }
  // Waits until the pane shows `text` (or, with `gone`, no longer shows it); false after half a
  // minute: a loaded test machine may take seconds to start a sanitized program.
  bool WaitFor(const std::string& text, bool gone = false) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Capture().find(text) != std::string::npos) == gone) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  std::string name_, tmux_;
};

}  // namespace velk::testing_support
