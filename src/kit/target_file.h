// A file that savers write under a temporary name in the target's directory and put in place only
// when it is complete, so that a failed save leaves no file behind and never damages an older one.
#pragma once

#include <string>

namespace velk::kit {

class TargetFile {
 public:
  TargetFile() = default;
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  ~TargetFile();  // removes the temporary file unless Commit succeeded

  // Creates the temporary file next to `name`; false when it cannot be created.
  bool Create(const char* name);
  int fd() const { return fd_; }
  // Hands the descriptor over to a library that closes it itself.
  int Release();
  // Closes the descriptor if still held, then renames the file into place; false on failure.
  bool Commit();

 private:
  int fd_ = -1;
  std::string temp_;
  std::string target_;
  bool committed_ = false;
};

}  // namespace velk::kit
