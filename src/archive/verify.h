// Testing an archive as zip -T and gzip -t do (velk -t): its directory walked header by header,
// going on past a bad entry wherever the directory still says where the next one starts, and each
// entry judged on its own: decoded in memory to exactly its old size, a picture with a header of
// its type, its checksums (format 2) those of its stored data and of the file it gives back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "platform/background_thread.h"

namespace velk {

// What the walk of a directory found: the entries whose data lies inside the file, and, when the
// directory breaks, where and how.
struct WalkedDirectory {
  ArchiveVersion format = ArchiveVersion::k11;
  std::vector<EntryFields> entries;
  std::vector<int64_t> offsets;  // of each entry's stored data
  uint64_t declared = 0;         // the count in the archive's header
  int readError = 0;             // errno of a failed read of the archive's header, else 0
  std::string broken;            // what is wrong at entry number entries.size() + 1, if anything
  EntryFields brokenEntry;       // that entry's header, when it could be read
  bool brokenHasName = false;
};

// Walks the directory of the archive open as `fd`, `fileSize` bytes long. False, with *problem
// set to the message, when the file is no archive this program can read at all, or its header
// cannot be read (readError).
bool WalkDirectory(int fd, int64_t fileSize, WalkedDirectory* d, std::string* problem);

// Checks entry `e` (its stored data at `offset`) of a directory of `format`: an empty text when it
// is sound (and *details says what it holds), else what is wrong with it.
class EntryVerifier {
 public:
  EntryVerifier();
  ~EntryVerifier();
  EntryVerifier(const EntryVerifier&) = delete;
  EntryVerifier& operator=(const EntryVerifier&) = delete;
  std::string Verify(int fd, ArchiveVersion format, const EntryFields& e, int64_t offset, std::string* details);
  // Lets go of the memory kept from entry to entry (after an allocation failed).
  void Release();

 private:
  int headerFd_;
  std::unique_ptr<EntryBuffers> blocks_;
  platform::BackgroundThread checksummer_;
};

// What Verify found of one entry: a problem (empty when it is sound) and the details of a sound
// one, or that it could not be tested for want of memory.
struct Verdict {
  std::string problem, details;
  bool untested = false;
};

// Judges entries 0 to count - 1 (`judge(verifier, i)` gives entry i's problem and details), several
// at a time on helper threads, each with a verifier of its own, and hands each verdict to `report`
// on the calling thread in the entries' order as soon as it and the ones before it are known.
// `cost(i)` is the memory entry i needs; entries are taken on only while what is in work stays
// under a budget (one is always taken).
void VerifyInOrder(size_t count, const std::function<std::string(EntryVerifier&, size_t, std::string*)>& judge,
                   const std::function<uint64_t(size_t)>& cost, const std::function<void(size_t, const Verdict&)>& report);

}  // namespace velk
