// New files synced and named on threads of their own: a thread that writes one file after another
// (a conversion worker) hands each finished file over and goes on with the next while the disk
// takes the last one in, instead of waiting in fsync. Each file is still synced before it takes
// its name; several syncs run at once and share the disk's commits.
//
//   CommitsBehind behind(4, 16, [&](uint64_t tag, int error) { ... });  // on a syncing thread
//   { CommitsBehind::Handing handing(behind, item); WriteTheFiles(); n = handing.files(); }
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/new_files.h"

namespace velk::platform {

class CommitsBehind : public CommitTaker {
 public:
  // `committed(tag, error)` runs on a syncing thread after each file handed under `tag`: error 0
  // when the file has its name, else errno of the step that failed (the file is then gone and
  // the target as it was). At most `mostWaiting` files wait for their turn: a thread that hands
  // one more waits until there is room, so the disk sets the pace when it is the slower. Where no
  // thread can be had, a file is committed at once on the thread that hands it.
  using Committed = std::function<void(uint64_t tag, int error)>;
  CommitsBehind(unsigned threads, size_t mostWaiting, Committed committed);
  ~CommitsBehind();  // commits every file handed before it returns
  CommitsBehind(const CommitsBehind&) = delete;
  CommitsBehind& operator=(const CommitsBehind&) = delete;

  // While one lives, NewFile::Commit on the thread that made it hands its file here under `tag`.
  class Handing {
   public:
    Handing(CommitsBehind& behind, uint64_t tag);
    ~Handing();
    Handing(const Handing&) = delete;
    Handing& operator=(const Handing&) = delete;
    size_t files() const { return files_; }  // handed so far

   private:
    friend class CommitsBehind;
    CommitsBehind& behind_;
    uint64_t tag_;
    size_t files_ = 0;
  };

  void Take(std::unique_ptr<NewFile> file, NewFile::Replace replace) override;

 private:
  struct Waiting {
    std::unique_ptr<NewFile> file;
    NewFile::Replace replace;
    uint64_t tag;
  };
  void Serve();
  void CommitOne(Waiting& one);

  const size_t most_;
  const Committed committed_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velk::platform
