/*
 * Makes thumbnails on a thread of its own and keeps the recent ones. A PreviewWorker holds one
 * waiting job and one running job; a newer request replaces the first and calls off the second
 * through cancel_. Loop runs the job without holding the lock and puts the result into the
 * PreviewCache, where the asking side has to look for it, as nothing is reported back. The
 * worker's mutex_ guards pending_, running_ and stop_, while the cache has a lock of its own.
 */
#include "lists/preview_worker.h"

#include <vector>

#include "archive/entry_memory.h"
#include "platform/files.h"

namespace velk {
namespace {

// The whole file, or false when it cannot be read or is too large for a preview (`tooLarge`).
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooLarge) {
  *tooLarge = false;
  int fd = OpenRead(path.c_str());
  if (fd < 0) return false;
  long size = SeekEnd(fd);
  // The size comes from seeking to the end, so the position must go back to the start before
  // reading.
  if (size < 0 || SeekTo(fd, 0) != 0) {
    CloseFile(fd);
    return false;
  }
  if (static_cast<uint64_t>(size) > kMaxPreviewFileBytes) {
    CloseFile(fd);
    *tooLarge = true;
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  long got = ReadBytes(fd, bytes->data(), bytes->size());
  CloseFile(fd);
  if (got < 0) return false;
  // A read can give fewer bytes than the size promised; the rest is cut off so that no filler
  // zeros are decoded.
  bytes->resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

PreviewResult RunPreviewJob(const PreviewJob& job, const std::atomic<bool>* cancel) {
  PreviewResult result;
  // Both buffers last until the function returns, because `file` is made from a pointer into one
  // of them.
  std::vector<uint8_t> bytes;
  ByteBlock entryBytes;
  kit::Bytes file;
  if (job.entry) {
    switch (ReadEntryIntoMemory(job.path, job.record, job.type, cancel, &entryBytes)) {
      case EntryReadResult::kOk:
        break;
      case EntryReadResult::kCannotRead:
      // A cancelled read needs no outcome of its own: Loop drops the result while cancel_ is set.
      case EntryReadResult::kCancelled:
        result.outcome = PreviewOutcome::kCannotRead;
        return result;
      case EntryReadResult::kDamaged:
        result.outcome = PreviewOutcome::kDamagedEntry;
        return result;
    }
    file = kit::Bytes(entryBytes.data.get(), entryBytes.size);
  } else {
    bool tooLarge = false;
    if (!ReadFile(job.path, &bytes, &tooLarge)) {
      result.outcome = tooLarge ? PreviewOutcome::kTooLarge : PreviewOutcome::kCannotRead;
      return result;
    }
    file = kit::Bytes(bytes.data(), bytes.size());
  }
  int rc = kit::MakeThumbnail(file, static_cast<GraphicType>(job.type),
                              job.maxWidth, job.maxHeight, cancel, &result.thumbnail);
  // Running out of memory is reported as too large; other failures, a cancelled run included,
  // become kCannotDecode.
  result.outcome = rc == kit::kOk          ? PreviewOutcome::kPicture
                   : rc == kit::kNoMemory  ? PreviewOutcome::kTooLarge
                                           : PreviewOutcome::kCannotDecode;
  return result;
}

std::shared_ptr<const PreviewResult> PreviewCache::Find(const std::string& key) {
  std::lock_guard lock(mutex_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != key) continue;
    // splice relinks the node without copying it, so `it` stays valid. Put drops entries from the
    // back, the longest unused.
    items_.splice(items_.begin(), items_, it);  // the newest use first
    return items_.front().second;
  }
  return nullptr;
}

void PreviewCache::Put(const std::string& key, std::shared_ptr<const PreviewResult> result) {
  std::lock_guard lock(mutex_);
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->first == key) {
      // The replaced result is taken off the sum first, so that bytes_ stays the total of the
      // items held.
      bytes_ -= it->second->thumbnail.rgb.size();
      items_.erase(it);
      break;
    }
  // Has to be counted before the next line moves `result` away.
  bytes_ += result->thumbnail.rgb.size();
  items_.emplace_front(key, std::move(result));
  // With 20 MiB held, a result of 6 MiB drives out the oldest until 24 MiB or less remain. The
  // newest stays even if it alone is over the limit.
  while (items_.size() > kEntries || (bytes_ > kBytes && items_.size() > 1)) {
    bytes_ -= items_.back().second->thumbnail.rgb.size();
    items_.pop_back();
  }
}

size_t PreviewCache::Bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void PreviewCache::Clear() {
  std::lock_guard lock(mutex_);
  items_.clear();
  bytes_ = 0;
}

PreviewCache& GetPreviewCache() {
  static PreviewCache* cache = new PreviewCache;  // kept to the very end: a worker may still use it
  return *cache;
}

// thread_ is the last member, so the mutex, the condition and the flags exist before Loop first
// uses them.
PreviewWorker::PreviewWorker(PreviewCache& cache) : cache_(cache), thread_([this] { Loop(); }) {}

PreviewWorker::~PreviewWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.reset();
    // Set under the lock: Loop clears cancel_ only under the same lock and after testing stop_, so
    // this cannot be undone.
    cancel_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PreviewWorker::Request(const PreviewJob& job) {
  {
    std::lock_guard lock(mutex_);
    if (running_ == job.key) {
      pending_.reset();  // already in hand
      return;
    }
    if (!running_.empty()) cancel_ = true;
    pending_ = job;
  }
  wake_.notify_one();
}

void PreviewWorker::Cancel() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  if (!running_.empty()) cancel_ = true;
}

void PreviewWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The condition is tested before sleeping, so a request made before the thread got here is not
    // missed.
    wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
    if (stop_) return;
    PreviewJob job = std::move(*pending_);
    pending_.reset();
    running_ = job.key;
    // Cleared in the same locked stretch that sets running_, so a later Cancel hits this job and
    // an earlier one does not.
    cancel_ = false;
    lock.unlock();
    std::shared_ptr<const PreviewResult> result;
    // Looks again, since the same key may have been stored after the request was made.
    if (!cache_.Find(job.key)) result = std::make_shared<const PreviewResult>(RunPreviewJob(job, &cancel_));
    lock.lock();
    // A cancelled result may be incomplete and must not be stored. The cache's lock is taken
    // inside this one; the cache never takes them the other way round.
    if (result && !cancel_) cache_.Put(job.key, std::move(result));
    running_.clear();
  }
}

}  // namespace velk
