/*
 * Makes the thumbnail for a file or archive entry and leaves it in a shared cache, where a list
 * looks it up by the job's key. A request replaces the job still pending and flags the running one
 * to stop; the loop takes the pending job, decodes it with the mutex released, and stores the
 * result only if the flag is still clear. Thread and worker object each hold the shared state by a
 * counted pointer, so either may end first. Without a thread, the request decodes on the caller.
 */
#include "lists/preview_worker.h"

#include <chrono>
#include <new>
#include <vector>

#include "archive/entry_memory.h"
#include "platform/background_thread.h"
#include "platform/files.h"

namespace velk {
namespace {

// The whole file, or false when it cannot be read or is too large for a preview (`tooLarge`).
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, bool* tooLarge) {
  *tooLarge = false;
  int fd = OpenRead(path.c_str());
  if (fd < 0) return false;
  long size = SeekEnd(fd);
  if (size < 0 || SeekTo(fd, 0) != 0) {
    CloseFile(fd);
    return false;
  }
  // Negative sizes have returned above, so the cast cannot turn a failed seek into a huge size and
  // report it as too large. A file of exactly 256 MiB still passes.
  if (static_cast<uint64_t>(size) > kMaxPreviewFileBytes) {
    CloseFile(fd);
    *tooLarge = true;
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  long got = ReadBytes(fd, bytes->data(), bytes->size());
  CloseFile(fd);
  if (got < 0) return false;
  // A read can give fewer bytes than the size found earlier; trimming keeps the zero-filled tail
  // of the buffer away from the decoder.
  bytes->resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

PreviewResult RunPreviewJob(const PreviewJob& job, const std::atomic<bool>* cancel) {
  PreviewResult result;
  // Both buffers live at function scope, so the one behind `file` still exists when the thumbnail
  // is made.
  std::vector<uint8_t> bytes;
  ByteBlock entryBytes;
  kit::Bytes file;
  if (job.entry) {
    switch (ReadEntryIntoMemory(job.path, job.record, job.type, cancel, &entryBytes)) {
      case EntryReadResult::kOk:
        break;
      case EntryReadResult::kCannotRead:
      // Cancelling needs no outcome of its own: the loop drops the result of a job whose cancel
      // flag is set, so this failure is not cached.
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
  result.outcome = rc == kit::kOk          ? PreviewOutcome::kPicture
                   : rc == kit::kNoMemory  ? PreviewOutcome::kTooLarge
                                           : PreviewOutcome::kCannotDecode;
  return result;
}

std::shared_ptr<const PreviewResult> PreviewCache::Find(const std::string& key) {
  std::lock_guard lock(mutex_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != key) continue;
    // Splicing relinks the node without copying it. The caller's shared pointer keeps the result
    // alive even if a later Put evicts it.
    items_.splice(items_.begin(), items_, it);  // the newest use first
    return items_.front().second;
  }
  return nullptr;
}

void PreviewCache::Put(const std::string& key, std::shared_ptr<const PreviewResult> result) {
  std::lock_guard lock(mutex_);
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->first == key) {
      // The old result's bytes are taken off first, so a key stored twice is counted once.
      bytes_ -= it->second->thumbnail.rgb.size();
      items_.erase(it);
      break;
    }
  // Counted before the move below, which leaves `result` null.
  bytes_ += result->thumbnail.rgb.size();
  items_.emplace_front(key, std::move(result));
  // Evicts from the least recently used end. With 10 and 10 MiB held, adding 8 makes 28, over the
  // limit of 24, so the oldest goes and 18 remain. The newest result stays even when it alone
  // exceeds the limit.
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

PreviewWorker::PreviewWorker(PreviewCache& cache) : shared_(std::make_shared<Shared>(cache)) {
  // The lambda captures the shared state and not `this`, which is what lets the destructor detach
  // the thread.
  platform::StartHelperThread(thread_, [shared = shared_] { Loop(shared); });
}

PreviewWorker::~PreviewWorker() {
  if (!thread_.joinable()) return;
  // The wait below releases this mutex, which the loop needs in order to set `over`.
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->pending.reset();
  shared_->cancel = true;
  shared_->wake.notify_all();
  // A decode that is called off ends within a row; the thread is waited for that long at most.
  const bool over = shared_->ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared_->over; });
  lock.unlock();
  if (over)
    thread_.join();
  else
    thread_.detach();  // it ends by itself; what it uses it holds, or lives to the end of the run
}

void PreviewWorker::Request(const PreviewJob& job) {
  if (!thread_.joinable()) {
    if (!shared_->cache.Find(job.key))
      shared_->cache.Put(job.key, std::make_shared<const PreviewResult>(RunPreviewJob(job, nullptr)));
    return;
  }
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->running == job.key) {
      shared_->pending.reset();  // already in hand
      return;
    }
    if (!shared_->running.empty()) shared_->cancel = true;
    // Only the latest request is kept: if the highlight passes entries 2, 3 and 4 while 1 is being
    // decoded, just 4 is left pending.
    shared_->pending = job;
  }
  shared_->wake.notify_one();
}

void PreviewWorker::Cancel() {
  std::lock_guard lock(shared_->mutex);
  shared_->pending.reset();
  if (!shared_->running.empty()) shared_->cancel = true;
}

void PreviewWorker::Loop(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stop || s.pending.has_value(); });
    if (s.stop) break;
    PreviewJob job = std::move(*s.pending);
    s.pending.reset();
    s.running = job.key;
    // Cleared under the same lock that sets `running`, so a flag left from the previous job cannot
    // stop this one, and a later cancel applies to it.
    s.cancel = false;
    lock.unlock();
    std::shared_ptr<const PreviewResult> result;
    try {
      if (!s.cache.Find(job.key)) result = std::make_shared<const PreviewResult>(RunPreviewJob(job, &s.cancel));
    } catch (const std::bad_alloc&) {
      result = nullptr;  // no picture, and no memory to say so: the caption stays as it is
    }
    lock.lock();
    // The flag is set under this mutex, so a cancel either is seen here or comes after `running`
    // is cleared and finds nothing to stop.
    if (result && !s.cancel) s.cache.Put(job.key, std::move(result));
    s.running.clear();
  }
  s.over = true;
  s.ended.notify_all();
}

}  // namespace velk
