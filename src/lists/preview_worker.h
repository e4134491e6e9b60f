// The preview's decoding, off the keyboard's path: one worker thread that makes the thumbnail of
// the entry asked for last, calling off the one it is making when the highlight has moved on, and
// a small cache of recent thumbnails shared by every list of the run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kit/thumbnail.h"
#include "state/globals.h"

namespace velk {

// What to preview: a file, or an entry of an archive (read from the archive in memory).
struct PreviewJob {
  std::string key;        // names the file (or entry), its size and time, and the box
  std::string path;       // the file, or the archive
  bool entry = false;
  FileRecord record;      // the archive entry (entry jobs)
  int16_t type = 0;       // the graphic type the name gives
  int maxWidth = 0, maxHeight = 0;
};

// How a job ended.
enum class PreviewOutcome { kPicture, kCannotRead, kDamagedEntry, kCannotDecode, kTooLarge };

struct PreviewResult {
  PreviewOutcome outcome = PreviewOutcome::kCannotDecode;
  kit::Thumbnail thumbnail;  // info filled whenever the header could be read
};

// Runs one job on the calling thread (the worker uses it; so do tests and benchmarks).
PreviewResult RunPreviewJob(const PreviewJob& job, const std::atomic<bool>* cancel);

// Files larger than this are not read for a preview.
constexpr uint64_t kMaxPreviewFileBytes = uint64_t{256} << 20;

// Recent results, newest first, at most kEntries of them and kBytes of pixels. Thread-safe.
class PreviewCache {
 public:
  static constexpr size_t kEntries = 32;
  static constexpr size_t kBytes = size_t{24} << 20;
  std::shared_ptr<const PreviewResult> Find(const std::string& key);
  void Put(const std::string& key, std::shared_ptr<const PreviewResult> result);
  size_t Bytes();
  void Clear();

 private:
  std::mutex mutex_;
  std::list<std::pair<std::string, std::shared_ptr<const PreviewResult>>> items_;
  size_t bytes_ = 0;
};

// The run's cache.
PreviewCache& GetPreviewCache();

class PreviewWorker {
 public:
  explicit PreviewWorker(PreviewCache& cache);
  // Calls off the work in hand and lets the thread go: a decode is called off between rows (and
  // between the rows of each scan of a JPEG), and one that does not end at once goes on alone to
  // its end, with nothing of this object, so that closing a list or quitting never waits for it.
  ~PreviewWorker();
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;
  // Asks for `job` in place of whatever was asked before; never waits for the work. Where no
  // thread could be had, the job is done here and now.
  void Request(const PreviewJob& job);
  // Forgets what was asked and calls off the work in hand.
  void Cancel();

 private:
  // What the thread and the object share; the thread keeps it for as long as it runs.
  struct Shared {
    explicit Shared(PreviewCache& c) : cache(c) {}
    PreviewCache& cache;
    std::mutex mutex;
    std::condition_variable wake, ended;
    std::optional<PreviewJob> pending;
    std::string running;  // key of the job in hand, empty when idle
    std::atomic<bool> cancel{false};
    bool stop = false;
    bool over = false;  // the thread has left its loop
  };
  static void Loop(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace velk
