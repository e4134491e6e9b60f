#include "archive/extraction_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "compress/workers.h"
#include "platform/background_thread.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

// Entries on their way, at most: waiting for a writer, or written and waiting for their sync (a
// descriptor each).
constexpr size_t kMostWaitingFiles = 128;
// An entry of up to this size is unpacked and written by a writer thread, several side by side,
// each on one core: making small files costs the file system more than their bytes cost the
// decoder. A larger one is unpacked on all cores by the calling thread, into its file as it goes.
constexpr size_t kSmallEntry = size_t{256} << 10;
// Threads that write small files, beside the one that syncs them.
constexpr unsigned kMostWriters = 3;

}  // namespace

struct ExtractionQueue::State {
  struct Job {
    platform::NewFile file;
    EntryToExtract entry;
    std::string key;  // the name in lower case: names that differ only so are one file here
    RecordingReporter* record;
    size_t order;
    // Made, with room for it in the record, before the job leaves the calling thread: a helper
    // that runs out of memory says it without needing any.
    std::string noMemoryText;
  };

  bool threaded = false;
  EntryBuffers pieces;  // the memory an entry is unpacked through, kept from entry to entry
  bool prepared = false;
  ArchiveLock own;
  int archive = -1;
  struct stat archiveFile {};
  int directory = -1;  // the current directory, whose file system the syncs are for

  std::mutex lock;
  std::condition_variable work;     // the syncer waits here for files
  std::condition_variable changed;  // the calling thread waits here for files done
  std::condition_variable toWrite;  // the writers wait here for files
  std::deque<std::unique_ptr<Job>> unwritten;
  std::deque<std::unique_ptr<Job>> waiting;  // written, for the syncer
  std::vector<std::unique_ptr<RecordingReporter>> records;  // each entry's messages, in order
  std::vector<char> done;
  size_t replayed = 0;
  size_t inFlight = 0;  // not yet named
  unsigned idleWriters = 0;
  bool syncerIdle = false;
  std::multiset<std::string> writing;
  bool allDone = true;
  bool stopping = false;
  std::thread syncer;
  std::vector<std::thread> writers;
  unsigned mostWriters = 0;

  // A writer: small entries are unpacked into their files and passed to the syncer.
  void Write() {
    EntryBuffers own;  // this thread's memory for the entries
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      ++idleWriters;
      toWrite.wait(hold, [&] { return stopping || !unwritten.empty(); });
      --idleWriters;
      if (unwritten.empty()) return;
      WriteOne(hold, own, true);
    }
  }

  // Writes the first small entry waiting; the lock is held, and let go meanwhile.
  void WriteOne(std::unique_lock<std::mutex>& hold, EntryBuffers& buffers, bool alone) {
    std::unique_ptr<Job> job = std::move(unwritten.front());
    unwritten.pop_front();
    hold.unlock();
    bool written = false;
    try {
      written = WriteEntryFile(job->entry, buffers, job->file, *job->record, false, alone);
    } catch (const std::bad_alloc&) {
      job->file.Discard();
      buffers = EntryBuffers{};
      job->record->ErrorWithoutCopy(std::move(job->noMemoryText));
    }
    hold.lock();
    Written(std::move(job), written);
  }

  // With the lock held: a file written goes to the syncer; one that failed is done.
  void Written(std::unique_ptr<Job> job, bool written) {
    if (written) {
      waiting.push_back(std::move(job));
      if (syncerIdle) work.notify_one();
      return;
    }
    allDone = false;
    done[job->order] = 1;
    --inFlight;
    writing.erase(writing.find(job->key));
    changed.notify_one();
  }

  ~State() {
    if (directory >= 0) close(directory);
  }

  // The syncer: the files that wait are synced together, and then named in their order. One sync
  // of the file system covers them all; where it fails (or there is one file), each file is
  // synced alone, so that only the ones that cannot be are lost, each named.
  void Sync() {
    for (;;) {
      std::vector<std::unique_ptr<Job>> batch;
      {
        std::unique_lock<std::mutex> hold(lock);
        syncerIdle = true;
        work.wait(hold, [&] { return stopping || !waiting.empty(); });
        syncerIdle = false;
        if (waiting.empty()) return;
        while (!waiting.empty()) {
          batch.push_back(std::move(waiting.front()));
          waiting.pop_front();
        }
      }
      // A file alone is synced by itself: a sync of the file system would also wait for whatever
      // other programs have written there.
      const bool synced = batch.size() > 1 && platform::SyncFileSystemOf(directory);
      std::vector<char> named(batch.size());
      for (size_t i = 0; i < batch.size(); ++i) {
        Job& job = *batch[i];
        try {
          if (!synced && !job.file.Sync()) {
            job.record->Error(Format("Can't write %s; it was not extracted.", job.entry.shownTarget.c_str()));
            continue;
          }
          named[i] = NameEntryFile(job.entry, job.file, *job.record);
        } catch (const std::bad_alloc&) {
          job.file.Discard();
          job.record->ErrorWithoutCopy(std::move(job.noMemoryText));
        }
        job.file.Discard();  // the descriptor goes as soon as the file has its name
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 0; i < batch.size(); ++i) {
          if (!named[i]) allDone = false;
          done[batch[i]->order] = 1;
          --inFlight;
          writing.erase(writing.find(batch[i]->key));
        }
      }
      changed.notify_one();
    }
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

  // The archive's descriptor, found once for all the entries (the caller holds its lock); false,
  // said, when it cannot be had.
  bool Prepare() {
    if (prepared) return archive >= 0;
    prepared = true;
    ArchiveLock::Result locked;
    ArchiveLock* held = LockFor(szChosenArchiveFile, ArchiveLock::Mode::kShared, own, &locked);
    if (!held) {
      if (locked == ArchiveLock::Result::kCantOpen) CantOpen(szChosenArchiveFile);
      return false;
    }
    archive = held->handle();
    if (fstat(archive, &archiveFile) != 0) archiveFile = {};
    // Leftovers of dead runs are looked for once, not before every file.
    platform::SweepStaleTemps(".");
    return true;
  }
};

ExtractionQueue::ExtractionQueue(unsigned writers) : state_(std::make_unique<State>()) {
  if (writers <= 1) return;
  state_->directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without a thread (or the directory), each file is synced and named before the next.
  if (state_->directory >= 0 && platform::StartHelperThread(state_->syncer, [s = state_.get()] { s->Sync(); })) {
    state_->threaded = true;
    // Writers are started as files wait for them: a run of a few entries starts a few threads.
    state_->mostWriters = std::min(writers - 1, kMostWriters);
  }
}

ExtractionQueue::~ExtractionQueue() {
  Finish();
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->work.notify_all();
  state_->toWrite.notify_all();
  for (std::thread& t : state_->writers) t.join();
  if (state_->syncer.joinable()) state_->syncer.join();
}

void ExtractionQueue::Extract(int index, const std::string& notice) {
  State& s = *state_;
  if (!s.threaded) {
    if (!notice.empty()) InfoMessage(notice, 0);
    if (ExtractFileFromArchive(index, &s.pieces) != 0) s.allDone = false;
    return;
  }
  if (index < 0 || index >= iNumberOfArchiveFiles) {
    s.allDone = false;
    return;
  }
  const FileRecord& record = CurrentArchive[index];
  auto job = std::make_unique<State::Job>();
  // A name of format 1.1 may stand for a file of its name in another case; a format-2 name only
  // for itself.
  const std::string name = EntryName(record);
  job->key = iArchiveFormat == static_cast<int16_t>(ArchiveVersion::k2) ? name : platform::AsciiLower(name);
  std::unique_lock<std::mutex> hold(s.lock);
  // Room for one more, and no file of the same name on its way: its name must be there (or not)
  // when this one's is looked up, as it would be one entry after another.
  s.WaitFor(hold, [&] { return s.inFlight < kMostWaitingFiles && s.writing.count(job->key) == 0; });
  job->order = s.records.size();
  s.records.push_back(std::make_unique<RecordingReporter>(CurrentReporter()));
  s.done.push_back(0);
  job->record = s.records.back().get();
  hold.unlock();

  bool prepared = false, small = false, written = false;
  {
    ReporterOverride into(*job->record);
    if (!notice.empty()) InfoMessage(notice, 0);
    try {
      prepared = s.Prepare() && PrepareEntry(index, name.c_str(), s.archive, &job->entry);
      if (prepared) {
        job->entry.archiveDevice = s.archiveFile.st_dev;
        job->entry.archiveInode = s.archiveFile.st_ino;
        small = job->entry.span.oldSize <= kSmallEntry && s.mostWriters > 0;
        job->noMemoryText = NoMemoryText(job->entry.shownEntry);
        job->record->MakeRoomForOneMore();
        if (!small) written = WriteEntryFile(job->entry, s.pieces, job->file, *job->record, false);
      }
    } catch (const std::bad_alloc&) {
      job->file.Discard();
      s.pieces = EntryBuffers{};
      small = written = false;
      ErrorMessage(NoMemoryText(ShownName(name.c_str())));
    }
  }

  hold.lock();
  if (!prepared) {
    s.allDone = false;
    s.done[job->order] = 1;
  } else {
    ++s.inFlight;
    s.writing.insert(job->key);
    if (!small) {
      s.Written(std::move(job), written);
    } else {
      s.unwritten.push_back(std::move(job));
      if (s.idleWriters > 0) {
        s.toWrite.notify_one();
      } else if (s.writers.size() < s.mostWriters) {
        // Writers are started as entries wait for them: a run of a few entries starts a few.
        std::thread writer;
        if (platform::StartHelperThread(writer, [state = &s] { state->Write(); })) s.writers.push_back(std::move(writer));
      }
      // With no writer to be had, the calling thread is one.
      if (s.writers.empty()) s.WriteOne(hold, s.pieces, false);
    }
  }
  s.Replay(hold);
}

void ExtractionQueue::Refuse(const std::string& error) {
  State& s = *state_;
  std::unique_lock<std::mutex> hold(s.lock);
  s.allDone = false;
  if (!s.threaded) {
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
  if (!s.threaded) {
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
  if (!s.threaded) return s.allDone;
  std::unique_lock<std::mutex> hold(s.lock);
  s.WaitFor(hold, [&] { return s.replayed == s.records.size(); });
  return s.allDone;
}

unsigned ExtractionQueue::DefaultWriters() { return WorkerCount() <= 1 ? 1 : 1 + kMostWriters; }

}  // namespace velk
