#include "shell/conversion_batch.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>

#include "graphics/show.h"
#include "graphics/job.h"
#include "graphics/picture_memory.h"
#include "platform/background_thread.h"
#include "platform/commits_behind.h"
#include "platform/format.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

constexpr unsigned kMostWorkers = 64;

// One name for a file however a path spells it: the real path of its directory and its own name
// in lower case (a new file's name is resolved without regard to case, so "A.tga" may well be
// written as the existing "a.tga"). A source that is a symbolic link also reads the file it leads
// to, which has a name of its own.
class FileKeys {
 public:
  std::string Of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto it = real_.find(dir);
    if (it == real_.end()) {
      char real[PATH_MAX];
      it = real_.emplace(dir, realpath(dir.c_str(), real) ? std::string(real) : dir).first;
    }
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return it->second + "/" + name;
  }
  // The key of the file a link leads to, or "" when `path` is no link.
  std::string OfLinked(const std::string& path) {
    struct stat st;
    char real[PATH_MAX];
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !realpath(path.c_str(), real)) return "";
    return Of(real);
  }

 private:
  std::unordered_map<std::string, std::string> real_;  // directory as given -> its real path
};

// The shared state of one batch. `lock` guards the vectors that workers fill (records, infos and
// the flags); `next` hands out the items in their order.
struct Batch {
  Batch(const std::vector<ConversionItem>& list, double q, unsigned workers)
      : items(list), quality(q), shape(CurrentReporter()), after(list.size()),
        records(list.size()), infos(list.size()), infoRead(list.size()), deferred(list.size()),
        ran(list.size()), done(list.size()), handed(list.size()), committed(list.size()),
        commitError(list.size()), pictures(workers) {}

  const std::vector<ConversionItem>& items;
  const double quality;
  const Reporter& shape;
  // The earlier items that touch one of this item's files, which must be done before it starts.
  std::vector<std::vector<long>> after;

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<RecordingReporter>> records;
  std::vector<ImageInfoRecord> infos;
  std::vector<char> infoRead, deferred;
  std::vector<char> ran;   // a worker has taken its turn at the item
  std::vector<char> done;  // the item is converted (or refused): its files are as they will stay
  // The files an item's job wrote, handed to `behind` to be synced and named, how many of them
  // are, and the errno of the first that failed.
  std::vector<size_t> handed, committed;
  std::vector<int> commitError;
  platform::CommitsBehind* behind = nullptr;
  // The memory the jobs share: each reserves what its picture takes before reading it.
  PictureMemory* memory = nullptr;
  std::atomic<size_t> next{0};
  // A permit for each picture held in memory: one a worker, and the calling thread takes one for an
  // item it converts itself.
  std::counting_semaphore<kMostWorkers> pictures;
};

// Each item waits for the last earlier item that used any of its files.
void FindOverlaps(Batch& b) {
  FileKeys keys;
  std::unordered_map<std::string, long> last;
  for (size_t i = 0; i < b.items.size(); ++i) {
    if (!b.items[i].refusal.empty()) continue;  // touches no file
    const std::string mine[] = {keys.Of(b.items[i].source), keys.Of(b.items[i].target),
                                keys.OfLinked(b.items[i].source)};
    std::vector<long>& after = b.after[i];
    for (const std::string& key : mine) {
      if (key.empty()) continue;
      auto it = last.find(key);
      if (it != last.end() && std::find(after.begin(), after.end(), it->second) == after.end())
        after.push_back(it->second);
    }
    for (const std::string& key : mine)
      if (!key.empty()) last[key] = static_cast<long>(i);
  }
}

void SayRefusal(const ConversionItem& item, Reporter& to) {
  if (item.notice)
    to.Info(item.refusal, 0);
  else
    to.Error(item.refusal);
}

void Work(Batch& b) {
  for (;;) {
    const size_t i = b.next.fetch_add(1);
    if (i >= b.items.size()) return;
    {
      std::unique_lock<std::mutex> hold(b.lock);
      b.changed.wait(hold, [&] {
        for (long earlier : b.after[i])
          if (!b.done[static_cast<size_t>(earlier)]) return false;
        return true;
      });
    }
    std::unique_ptr<RecordingReporter> record;
    ImageInfoRecord info;
    bool infoRead = false, deferred = false;
    size_t handed = 0;
    b.pictures.acquire();
    {
      // The finished target is synced and named behind the worker, which goes on with the next.
      platform::CommitsBehind::Handing handing(*b.behind, i);
      try {
        record = std::make_unique<RecordingReporter>(b.shape);
        PictureJob job(*record);
        job.ahead = true;
        job.memory = b.memory;
        if (!b.items[i].refusal.empty())
          SayRefusal(b.items[i], *record);
        else
          ShowFile(job, b.items[i].source.c_str(), b.items[i].target.c_str(), b.quality);
        info = job.info;
        infoRead = job.infoRead;
        deferred = job.needsEarlierInfo;
      } catch (const std::bad_alloc&) {
        record.reset();  // said on the calling thread in the item's turn: a record may not be had either
        infoRead = deferred = false;
      }
      handed = handing.files();
    }
    b.pictures.release();
    {
      std::lock_guard<std::mutex> hold(b.lock);
      b.records[i] = std::move(record);
      b.infos[i] = info;
      b.infoRead[i] = infoRead;
      b.deferred[i] = deferred;
      b.handed[i] = handed;
      b.ran[i] = 1;
      if (!deferred && b.committed[i] == handed) b.done[i] = 1;
    }
    b.changed.notify_all();
  }
}

}  // namespace

unsigned ConversionWorkers() {
  if (const char* text = std::getenv("VELK_JOBS"); text && *text) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end && *end == 0 && n >= 1) return n > static_cast<long>(kMostWorkers) ? kMostWorkers : static_cast<unsigned>(n);
  }
  return std::min(platform::UsableCores(), kMostWorkers);
}

void ConvertBatch(const std::vector<ConversionItem>& items, double quality, unsigned workers,
                  const std::function<void(size_t)>& starting,
                  const std::function<void(size_t)>& finished, PictureMemory* memory) {
  if (workers > items.size()) workers = static_cast<unsigned>(items.size());
  if (workers > kMostWorkers) workers = kMostWorkers;
  if (workers <= 1) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (starting) starting(i);
      if (!items[i].refusal.empty())
        SayRefusal(items[i], CurrentReporter());
      else
        ShowFile(items[i].source.c_str(), items[i].target.c_str(), quality);
      if (finished) finished(i);
    }
    return;
  }

  Batch b(items, quality, workers);
  FindOverlaps(b);
  // As many syncing threads as workers: they mostly wait for the disk, and several syncs at once
  // share its commits.
  platform::CommitsBehind behind(workers, 2 * workers, [&b](uint64_t tag, int error) {
    {
      std::lock_guard<std::mutex> hold(b.lock);
      const size_t i = static_cast<size_t>(tag);
      if (error != 0 && b.commitError[i] == 0) b.commitError[i] = error;
      ++b.committed[i];
      if (b.ran[i] && !b.deferred[i] && b.committed[i] == b.handed[i]) b.done[i] = 1;
    }
    b.changed.notify_all();
  });
  b.behind = &behind;
  PictureMemory runMemory(memory ? 0 : RunMemoryBound(), RunMemoryBoundSource());
  b.memory = memory ? memory : &runMemory;
  // The workers never take the signals that end the run: those are handled on this thread, which
  // owns the console.
  // Where fewer threads can be had, those there share the files; with none, they are converted here.
  std::vector<std::thread> threads(workers);
  unsigned started = 0;
  while (started < workers && platform::StartHelperThread(threads[started], [&b] { Work(b); })) ++started;
  threads.resize(started);
  if (started == 0) Work(b);

  // Each item's messages go out in the items' order, and the information of the file last read
  // passes from one item to the next as it would one file after another.
  ImageInfoRecord running = ImageInfo;
  for (size_t i = 0; i < items.size(); ++i) {
    std::unique_ptr<RecordingReporter> record;
    bool again;
    int commitError;
    {
      std::unique_lock<std::mutex> hold(b.lock);
      b.changed.wait(hold, [&] { return b.ran[i] != 0 && (b.deferred[i] || b.done[i]); });
      record = std::move(b.records[i]);
      again = b.deferred[i] != 0;
      commitError = b.commitError[i];
      if (!again && b.infoRead[i]) running = b.infos[i];
    }
    if (starting) starting(i);
    if (again) {
      // Its header could not be read, so it goes on with the file before it, as it comes now.
      b.pictures.acquire();
      PictureJob job(CurrentReporter());
      job.info = running;
      job.memory = b.memory;
      ShowFile(job, items[i].source.c_str(), items[i].target.c_str(), quality);
      b.pictures.release();
      running = job.info;
      {
        std::lock_guard<std::mutex> hold(b.lock);
        b.done[i] = 1;
      }
      b.changed.notify_all();
    } else if (record) {
      record->Replay(CurrentReporter());
      // A target that could not be synced or named is not there: said as a failed write, last, as
      // the job itself would have said it.
      if (commitError != 0)
        ErrorMessage(Format("Can't write %s: %s; %s was not converted.", items[i].target.c_str(),
                            std::strerror(commitError), items[i].source.c_str()));
    } else {
      ErrorMessage(NoMemoryText(items[i].source));
    }
    if (finished) finished(i);
  }
  for (std::thread& t : threads) t.join();
  ImageInfo = running;
}

}  // namespace velk
