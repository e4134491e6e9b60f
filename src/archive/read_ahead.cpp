/*
 * Makes batches of listed files on a helper thread while earlier files are still being added. Read
 * opens the files in list order, records what it found in opened_, and queues batches marked with
 * the file's index. Claim matches an add to a later list entry, waits for its record, and returns
 * a Claimed that takes that file's batches. Claims only move forward: next_ limits the search, and
 * wanted_ tells the reader what to pass over. Once the thread runs, lock_ guards opened_ and
 * wanted_, and changed_ announces their news.
 */
#include "archive/read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "compress/workers.h"
#include "kit/codec_table.h"
#include "platform/folder_names.h"
#include "platform/background_thread.h"
#include "state/globals.h"

namespace velk {
namespace {

FilesReadAhead* gCurrent = nullptr;

constexpr size_t kWindows = 3;  // one being coded, two made ahead

}  // namespace

// A claimed file's batches, taken from the queue in order.
class FilesReadAhead::Claimed : public BatchSource {
 public:
  Claimed(FilesReadAhead& ahead, size_t file) : ahead_(ahead), file_(file) {}
  // An add may stop before the last batch. Raising wanted_ past this file makes the reader leave
  // it, and dropping its queued batches returns their windows for the next file.
  ~Claimed() override {
    std::lock_guard<std::mutex> hold(ahead_.lock_);
    ahead_.wanted_ = std::max(ahead_.wanted_, file_ + 1);
    ahead_.DropBefore(file_ + 1);
  }
  Batch Take() override {
    // The file's own batches come before any of the next file. A batch of a file passed over may
    // still arrive (it was being made while the file was passed over); it goes back unused.
    for (;;) {
      Marked m = ahead_.BatchQueue::Take();
      if (m.file == file_) return m.batch;
      ahead_.BatchQueue::Give(m.batch.window);
    }
  }
  void Give(std::vector<uint8_t>* window) override { ahead_.BatchQueue::Give(window); }
  bool Unchanged(size_t formSize, uint64_t* checksum) override {
    std::lock_guard<std::mutex> hold(ahead_.lock_);
    *checksum = ahead_.opened_[file_].checksum;
    // The reader worked out its answer for kFormSizeUnknown only, so another form size gets false.
    // The answer is there once the file's end batch has been taken; until then it is false, with
    // checksum 0.
    return formSize == kFormSizeUnknown && ahead_.opened_[file_].unchanged;
  }

 private:
  FilesReadAhead& ahead_;
  size_t file_;
};

FilesReadAhead::FilesReadAhead(std::vector<File> files)
    : files_(std::move(files)), opened_(files_.size()), windows_(kWindows) {
  for (const File& f : files_) types_.push_back(kit::FileTypeOf(f.entry));
  // free_ holds pointers into windows_, so windows_ must not be resized after this.
  for (auto& w : windows_) free_.push_back(&w);
  // One file alone is read ahead within its add (BatchesAhead), with a window less.
  if (WorkerCount() < 2 || files_.size() < 2) return;
  // gCurrent is set only when the thread started; otherwise Current gives nullptr and no add tries
  // to claim.
  if (platform::StartHelperThread(reader_, [this] { Read(); })) gCurrent = this;
}

// The thread uses this object's members, so it has to end before they are destroyed. Close comes
// before the join because Read returns when it finds closed_ set.
FilesReadAhead::~FilesReadAhead() {
  if (gCurrent == this) gCurrent = nullptr;
  Close();
  if (reader_.joinable()) reader_.join();
}

FilesReadAhead* FilesReadAhead::Current() { return gCurrent; }

void FilesReadAhead::DropBefore(size_t file) {
  // Batches are queued in file order, so those to drop form a prefix: with files 2, 2, 3 queued,
  // DropBefore(3) removes two. An end batch has no window to return.
  auto end = std::find_if(ready_.begin(), ready_.end(), [&](const Marked& m) { return m.file >= file; });
  for (auto it = ready_.begin(); it != end; ++it)
    if (it->batch.window) free_.push_back(it->batch.window);
  ready_.erase(ready_.begin(), end);
  changed_.notify_all();
}

void FilesReadAhead::Read() {
  const size_t batch = BatchChunks();
  for (size_t i = 0; i < files_.size(); ++i) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (closed_) return;
      // A file skipped here stays kNotYet, which leaves nobody waiting: Claim searches from next_,
      // and wanted_ never exceeds that.
      if (i < wanted_) continue;
    }
    // Only a regular file of a size an entry can hold is read, opened so that nothing else (a
    // pipe, a device) can make the reader wait.
    const int16_t type = types_[i];
    Opened found;
    found.state = Opened::State::kRefused;
    int fd = -1;
    const kit::Codec* codec = kit::FindCodec(type);
    if (codec != nullptr) {
      fd = open(platform::ResolvePath(files_[i].source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      struct stat st;
      if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStoredSize) {
        found.state = Opened::State::kOpen;
        found.device = st.st_dev;
        found.inode = st.st_ino;
        found.size = static_cast<size_t>(st.st_size);
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Refused files are recorded too, or a Claim waiting for this one would never wake.
      opened_[i] = found;
    }
    changed_.notify_all();
    if (found.state != Opened::State::kOpen) {
      if (fd >= 0) close(fd);
      continue;
    }
    const size_t chunk = codec->chunkSize;
    FileSource source(fd);
    BatchMaker maker(source, found.size, StoredInZeroRunForm(type), chunk, batch * chunk);
    for (;;) {
      std::vector<uint8_t>* window = Window();
      if (!window) break;
      bool passed;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Asked again for each window, so a file passed over midway costs at most the batch then
        // being made.
        passed = wanted_ > i;
      }
      if (passed) {
        BatchQueue::Give(window);
        break;
      }
      Batch b = maker.Make(*window);
      const bool last = b.failed || b.chunks == 0;
      // No chunks and no failure means the end of the file. The results are stored before the end
      // batch is queued, so whoever takes that batch finds them ready. Its window goes back at
      // once, and the null pointer keeps it from being returned twice.
      if (b.chunks == 0 && !b.failed) {
        uint64_t checksum = 0;
        const bool unchanged = maker.Unchanged(kFormSizeUnknown, &checksum);
        {
          std::lock_guard<std::mutex> hold(lock_);
          opened_[i].unchanged = unchanged;
          opened_[i].checksum = checksum;
        }
        BatchQueue::Give(window);
        b.window = nullptr;
      }
      Put(i, b);
      if (last) break;
    }
    close(fd);
  }
}

std::unique_ptr<BatchSource> FilesReadAhead::Claim(const char* source, int16_t type, int handle, size_t size) {
  std::unique_lock<std::mutex> hold(lock_);
  // A source not found leaves next_ and wanted_ alone, so the files ahead can still be claimed.
  // With next_ at 2 and a match at 4, next_ becomes 5, wanted_ 4, and queued batches of 2 and 3
  // are dropped.
  size_t j = next_;
  while (j < files_.size() && (files_[j].source != source || types_[j] != type)) ++j;
  if (j == files_.size()) return nullptr;
  next_ = j + 1;
  wanted_ = std::max(wanted_, j);
  DropBefore(j);
  // The wait lets go of lock_, which the reader needs to record the file.
  changed_.wait(hold, [&] { return opened_[j].state != Opened::State::kNotYet; });
  struct stat st;
  const Opened& o = opened_[j];
  // Equal names are not enough, as the path may have come to name another file between the two
  // opens.
  if (o.state == Opened::State::kOpen && fstat(handle, &st) == 0 && st.st_dev == o.device && st.st_ino == o.inode &&
      o.size == size)
    return std::make_unique<Claimed>(*this, j);
  // The add will read this file itself, so the reader must leave it and its batches must not keep
  // their windows.
  wanted_ = std::max(wanted_, j + 1);
  DropBefore(j + 1);
  return nullptr;
}

}  // namespace velk
