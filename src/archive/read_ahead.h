// The files of a batch of adds, read in their order on a thread of their own ahead of the adds:
// while one file is coded and written, the batches of the next ones are being made. Only the
// reading moves ahead; every check, message and write of an add stays where it was, in order.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/batches.h"

namespace velk {

class FilesReadAhead : private BatchQueue {
 public:
  struct File {
    std::string source;  // as the add is given it
    std::string entry;   // the entry's name, whose extension gives the type
  };
  // Starts reading `files`, unless there is one file only, the run has one worker only, or no
  // thread can be had: then every add reads its own file, as it would without this.
  explicit FilesReadAhead(std::vector<File> files);
  ~FilesReadAhead();
  FilesReadAhead(const FilesReadAhead&) = delete;
  FilesReadAhead& operator=(const FilesReadAhead&) = delete;

  // The one alive, or nullptr.
  static FilesReadAhead* Current();

  // The batches of `source` when it is a file still ahead in the list, of this type, and the very
  // file the add has open as `handle`, `size` bytes long: nullptr otherwise, and the add reads it
  // itself. Files of the list before it are passed over for good. The batches are the add's until
  // the source goes.
  std::unique_ptr<BatchSource> Claim(const char* source, int16_t type, int handle, size_t size);

 private:
  class Claimed;
  // What the reader found when it opened a file.
  struct Opened {
    enum class State { kNotYet, kOpen, kRefused } state = State::kNotYet;
    dev_t device = 0;
    ino_t inode = 0;
    size_t size = 0;
    bool unchanged = false;  // after its last batch: BatchMaker::Unchanged
    uint64_t checksum = 0;   // and the file's checksum
  };

  void Read();
  // Batches of files before `file` go back; the lock is held.
  void DropBefore(size_t file);

  std::vector<File> files_;
  std::vector<int16_t> types_;
  std::vector<Opened> opened_;
  size_t next_ = 0;    // the first file an add may still claim
  size_t wanted_ = 0;  // the reader passes over the files before this one
  std::vector<std::vector<uint8_t>> windows_;
  std::thread reader_;
};

}  // namespace velk
