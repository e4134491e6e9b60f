#include "archive/extraction_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/store.h"
#include "compress/workers.h"
#include "platform/files.h"
#include "platform/background_thread.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

// Entries unpacked and waiting for their writer, at most: so many files, or so many bytes
// (though always one, however large).
constexpr size_t kMostWaitingFiles = 64;
constexpr uint64_t kMostWaitingBytes = 64u << 20;
// Spare buffers kept for the next entries, at most this much memory in all.
constexpr uint64_t kMostSpareBytes = 96u << 20;

uint64_t Capacity(const EntryBuffers& b) { return b.stored.capacity + b.form.capacity + b.file.capacity; }

}  // namespace

struct ExtractionQueue::State {
  struct Job {
    std::unique_ptr<EntryBuffers> buffers;
    UnpackedEntry entry;
    std::string key;  // the name in lower case: names that differ only so are one file here
    RecordingReporter* record;
    size_t order;
  };

  unsigned writers = 0;
  EntryBuffers direct;  // the blocks of the one-thread way

  std::mutex lock;
  std::condition_variable work;     // writers wait here for a file
  std::condition_variable changed;  // the calling thread waits here for files done
  std::deque<std::unique_ptr<Job>> waiting;
  std::vector<std::unique_ptr<RecordingReporter>> records;  // each entry's messages, in order
  std::vector<char> done;
  size_t replayed = 0;
  size_t inFlight = 0;  // unpacked, not yet written
  uint64_t inFlightBytes = 0;
  std::multiset<std::string> writing;
  std::vector<std::unique_ptr<EntryBuffers>> spare;
  uint64_t spareBytes = 0;
  bool allDone = true;
  bool stopping = false;
  std::vector<std::thread> threads;

  void Write() {
    for (;;) {
      std::unique_ptr<Job> job;
      {
        std::unique_lock<std::mutex> hold(lock);
        work.wait(hold, [&] { return stopping || !waiting.empty(); });
        if (waiting.empty()) return;
        job = std::move(waiting.front());
        waiting.pop_front();
      }
      bool written = false;
      try {
        written = WriteUnpackedEntry(job->entry, job->buffers->file, *job->record);
      } catch (const std::bad_alloc&) {
        job->record->Error(NoMemoryText(job->entry.shownEntry));
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        if (!written) allDone = false;
        done[job->order] = 1;
        --inFlight;
        inFlightBytes -= job->buffers->file.size;
        writing.erase(writing.find(job->key));
        Keep(std::move(job->buffers));
      }
      changed.notify_one();
    }
  }

  // With the lock held: a set of buffers back for later use, unless enough memory is kept already.
  void Keep(std::unique_ptr<EntryBuffers> buffers) {
    const uint64_t bytes = Capacity(*buffers);
    if (spareBytes + bytes > kMostSpareBytes) return;
    spareBytes += bytes;
    spare.push_back(std::move(buffers));
  }

  // Says the messages of the entries that are done, in order, as far as all before them are done.
  void Replay(std::unique_lock<std::mutex>& hold) {
    while (replayed < records.size() && done[replayed]) {
      std::unique_ptr<RecordingReporter> record = std::move(records[replayed]);
      ++replayed;
      hold.unlock();
      record->Replay(CurrentReporter());
      hold.lock();
    }
  }

  // Waits for `ready`, saying the messages of entries as they are done meanwhile.
  template <typename Ready>
  void WaitFor(std::unique_lock<std::mutex>& hold, Ready ready) {
    for (;;) {
      Replay(hold);
      if (ready()) return;
      changed.wait(hold);
    }
  }
};

namespace {

// One more writer, while there are fewer than `most`; false when no thread can be had. The writers
// never take the signals that end the run: those are handled on the calling thread.
bool AddWriter(std::vector<std::thread>& threads, unsigned most, const std::function<void()>& serve) {
  std::thread thread;
  if (threads.size() >= most || !platform::StartHelperThread(thread, serve)) return false;  // those there do the work
  threads.push_back(std::move(thread));
  return true;
}

}  // namespace

ExtractionQueue::ExtractionQueue(unsigned writers) : state_(std::make_unique<State>()) {
  if (writers <= 1) return;
  // Writers are started as files wait for them, up to `writers`: a run of a few entries starts a
  // few threads.
  if (AddWriter(state_->threads, writers, [s = state_.get()] { s->Write(); })) state_->writers = writers;
}

ExtractionQueue::~ExtractionQueue() {
  Finish();
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (std::thread& t : state_->threads) t.join();
}

void ExtractionQueue::Extract(int index, const std::string& notice) {
  State& s = *state_;
  if (s.writers == 0) {
    if (!notice.empty()) InfoMessage(notice, 0);
    if (ExtractFileFromArchive(index, &s.direct) != 0) s.allDone = false;
    return;
  }
  if (index < 0 || index >= iNumberOfArchiveFiles) {
    s.allDone = false;
    return;
  }
  const FileRecord& entry = CurrentArchive[index];
  const uint64_t size = entry.lOldSize > 0 ? static_cast<uint64_t>(entry.lOldSize) : 0;
  auto job = std::make_unique<State::Job>();
  // A name of format 1.1 may stand for a file of its name in another case; a format-2 name only
  // for itself.
  job->key = iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2) ? EntryName(entry)
                                                                        : platform::AsciiLower(EntryName(entry));
  std::unique_lock<std::mutex> hold(s.lock);
  // Room for one more, and no file of the same name on its way: its name must be there (or not)
  // when this one's is looked up, as it would be one entry after another.
  s.WaitFor(hold, [&] {
    return (s.inFlight == 0 || (s.inFlight < kMostWaitingFiles && s.inFlightBytes + size <= kMostWaitingBytes)) &&
           s.writing.count(job->key) == 0;
  });
  if (!s.spare.empty()) {
    job->buffers = std::move(s.spare.back());
    s.spare.pop_back();
    s.spareBytes -= Capacity(*job->buffers);
  }
  job->order = s.records.size();
  s.records.push_back(std::make_unique<RecordingReporter>(CurrentReporter()));
  s.done.push_back(0);
  job->record = s.records.back().get();
  hold.unlock();

  bool unpacked = false;
  {
    ReporterOverride into(*job->record);
    if (!notice.empty()) InfoMessage(notice, 0);
    try {
      if (!job->buffers) job->buffers = std::make_unique<EntryBuffers>();
      unpacked = UnpackEntry(index, EntryName(entry).c_str(), *job->buffers, &job->entry);
    } catch (const std::bad_alloc&) {
      ErrorMessage(NoMemoryText(ShownName(EntryName(entry).c_str())));
    }
  }

  hold.lock();
  if (!unpacked) {
    s.allDone = false;
    s.done[job->order] = 1;
    if (job->buffers) s.Keep(std::move(job->buffers));
  } else {
    ++s.inFlight;
    s.inFlightBytes += job->buffers->file.size;
    s.writing.insert(job->key);
    s.waiting.push_back(std::move(job));
    s.work.notify_one();
    if (s.threads.size() < s.inFlight) AddWriter(s.threads, s.writers, [state = &s] { state->Write(); });
  }
  s.Replay(hold);
}

void ExtractionQueue::Refuse(const std::string& error) {
  State& s = *state_;
  std::unique_lock<std::mutex> hold(s.lock);
  s.allDone = false;
  if (s.writers == 0) {
    hold.unlock();
    ErrorMessage(error);
    return;
  }
  s.records.push_back(std::make_unique<RecordingReporter>(CurrentReporter()));
  s.records.back()->Error(error);
  s.done.push_back(1);
  s.Replay(hold);
}

void ExtractionQueue::Note(const std::string& notice) {
  State& s = *state_;
  std::unique_lock<std::mutex> hold(s.lock);
  if (s.writers == 0) {
    hold.unlock();
    InfoMessage(notice, 0);
    return;
  }
  s.records.push_back(std::make_unique<RecordingReporter>(CurrentReporter()));
  s.records.back()->Info(notice, 0);
  s.done.push_back(1);
  s.Replay(hold);
}

bool ExtractionQueue::Finish() {
  State& s = *state_;
  if (s.writers == 0) return s.allDone;
  std::unique_lock<std::mutex> hold(s.lock);
  s.WaitFor(hold, [&] { return s.replayed == s.records.size(); });
  return s.allDone;
}

unsigned ExtractionQueue::DefaultWriters() { return WorkerCount() <= 1 ? 1 : 16; }

}  // namespace velk
