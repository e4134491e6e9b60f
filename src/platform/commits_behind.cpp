#include "platform/commits_behind.h"

#include <cerrno>

#include "platform/background_thread.h"

namespace velk::platform {
namespace {
// The Handing that is open on this thread, whose tag a handed file is committed under.
thread_local CommitsBehind::Handing* openHanding = nullptr;
}  // namespace

CommitsBehind::CommitsBehind(unsigned threads, size_t mostWaiting, Committed committed)
    : most_(mostWaiting < 1 ? 1 : mostWaiting), committed_(std::move(committed)) {
  threads_.resize(threads);
  unsigned started = 0;
  while (started < threads && StartHelperThread(threads_[started], [this] { Serve(); })) ++started;
  threads_.resize(started);
}

CommitsBehind::~CommitsBehind() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

CommitsBehind::Handing::Handing(CommitsBehind& behind, uint64_t tag) : behind_(behind), tag_(tag) {
  openHanding = this;
  SetThreadCommitTaker(&behind);
}

CommitsBehind::Handing::~Handing() {
  SetThreadCommitTaker(nullptr);
  openHanding = nullptr;
}

void CommitsBehind::Take(std::unique_ptr<NewFile> file, NewFile::Replace replace) {
  Handing* handing = openHanding;
  Waiting one{std::move(file), replace, handing ? handing->tag_ : 0};
  if (handing) ++handing->files_;
  if (threads_.empty()) {
    CommitOne(one);
    return;
  }
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return waiting_.size() < most_; });
    waiting_.push_back(std::move(one));
  }
  changed_.notify_all();
}

void CommitsBehind::CommitOne(Waiting& one) {
  errno = 0;
  // Committed here and now, also on a thread that hands its files to this very taker.
  CommitTaker* taker = SetThreadCommitTaker(nullptr);
  const bool ok = one.file->Commit(one.replace);
  SetThreadCommitTaker(taker);
  const int error = ok ? 0 : (errno != 0 ? errno : EIO);
  one.file.reset();  // closes the descriptor
  if (committed_) committed_(one.tag, error);
}

void CommitsBehind::Serve() {
  for (;;) {
    Waiting one;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return ending_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // ending, and nothing is left
      one = std::move(waiting_.front());
      waiting_.pop_front();
    }
    changed_.notify_all();  // room for a thread waiting to hand a file
    CommitOne(one);
  }
}

}  // namespace velk::platform
