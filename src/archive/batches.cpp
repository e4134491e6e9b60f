/*
 * Cuts a file into batches of whole chunks in one pass, coding it to zero-run form on the way when
 * asked. BatchMaker fills a window, carries the part chunk at its end over to the next one, and
 * checksums the file's own bytes as they are read. BatchesHere runs it on the caller's thread,
 * BatchesAhead on another, where a BatchQueue passes full windows one way and used ones back. A
 * batch that failed or has 0 chunks is the last one.
 */
#include "archive/batches.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "compress/workers.h"

namespace velk {

size_t BatchChunks() { return std::max<size_t>(8, size_t{4} * WorkerCount()); }

// A short read is not the end: it reads on until n bytes are there or a read gives 0.
long ReadFull(ByteSource& in, uint8_t* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    long got = in.Read(buffer + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

BatchMaker::BatchMaker(ByteSource& file, size_t size, bool zeroRuns, size_t chunk, size_t target)
    : file_(file), size_(size), zeroRuns_(zeroRuns), chunk_(chunk), target_(target) {
  if (zeroRuns_) piece_.resize(std::min(kPiece, size + 1));
}

bool BatchMaker::Next(std::vector<uint8_t>& window, size_t* chunks, size_t* taken) {
  size_t have = carry_.size();
  const size_t room = std::max(have, std::min(target_, std::max(size_, chunk_))) + 8;
  if (window.size() < room) window.resize(room);
  if (have) std::memcpy(window.data(), carry_.data(), have);
  if (zeroRuns_) {
    // Each step codes little enough of the file that its form fits behind what is there.
    while (have < target_ && !ended_) {
      if (pieceAt_ == pieceHave_) {
        // Once read_ reaches size_ this asks for 0 bytes, which ends the file; bytes added to it
        // meanwhile are left for Unchanged to find.
        long got = ReadFull(file_, piece_.data(), std::min(kPiece, size_ - read_));
        if (got < 0) return false;
        checksum_.Update(piece_.data(), static_cast<size_t>(got));
        if (got == 0) {
          if (window.size() < have + 16) window.resize(have + 16);
          have += encoder_.Finish(window.data() + have);
          ended_ = true;
          continue;
        }
        read_ += static_cast<size_t>(got);
        pieceAt_ = 0;
        pieceHave_ = static_cast<size_t>(got);
      }
      // Half the space left, since a lone zero byte becomes two: with 100 bytes to go, at most 50
      // are coded. At least 1, or the loop would stall with 1 byte to go.
      size_t take = std::min(pieceHave_ - pieceAt_, std::max<size_t>(1, (target_ - have) / 2));
      size_t need = have + ZeroRunEncoder::MaxOutput(take) + 8;  // the form may outgrow the file
      if (window.size() < need) window.resize(std::max(need, std::min(2 * window.size(), target_ + 16)));
      have += encoder_.Encode(piece_.data() + pieceAt_, take, window.data() + have);
      pieceAt_ += take;
    }
  } else if (!ended_) {
    size_t want = std::min(target_ - have, size_ - read_);
    if (window.size() < have + want + 8) window.resize(have + want + 8);
    long got = ReadFull(file_, window.data() + have, want);
    if (got < 0) return false;
    checksum_.Update(window.data() + have, static_cast<size_t>(got));
    have += static_cast<size_t>(got);
    read_ += static_cast<size_t>(got);
    ended_ = static_cast<size_t>(got) < want || read_ == size_;
  }
  // With chunks of 100 and 250 bytes here, 2 chunks go out and 50 bytes are carried over; at the
  // file's end it is 3 chunks and nothing is carried. target_ must be at least chunk_, or 0 chunks
  // could come before the end.
  const size_t n = ended_ ? (have + chunk_ - 1) / chunk_ : have / chunk_;
  *chunks = n;
  *taken = std::min(have, n * chunk_);
  carry_.assign(window.data() + *taken, window.data() + have);
  total_ += *taken;
  return true;
}

bool BatchMaker::Unchanged(size_t formSize, uint64_t* checksum) {
  *checksum = checksum_.Digest();
  // The probe takes a byte from the file if there is one, so this comes after the last batch.
  uint8_t probe;
  return read_ == size_ && carry_.empty() && (formSize == kFormSizeUnknown || total_ == formSize) &&
         ReadFull(file_, &probe, 1) == 0;
}

Batch BatchMaker::Make(std::vector<uint8_t>& window) {
  Batch b;
  b.window = &window;
  try {
    b.failed = !Next(window, &b.chunks, &b.taken);
    // errno belongs to the thread, so it travels in the batch to whichever thread takes it.
    if (b.failed) b.error = errno;
  } catch (const std::bad_alloc&) {
    b.failed = b.noMemory = true;
  }
  return b;
}

Batch BatchesHere::Take() { return maker_.Make(window_); }

std::vector<uint8_t>* BatchQueue::Window() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return closed_ || !free_.empty(); });
  if (closed_) return nullptr;
  std::vector<uint8_t>* window = free_.back();
  free_.pop_back();
  return window;
}

void BatchQueue::Put(size_t file, const Batch& batch) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_.push_back({file, batch});
  }
  changed_.notify_all();
}

// Closing does not wake this: a Take after the last batch would wait forever.
BatchQueue::Marked BatchQueue::Take() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return !ready_.empty(); });
  Marked m = ready_.front();
  ready_.erase(ready_.begin());
  return m;
}

void BatchQueue::Give(std::vector<uint8_t>* window) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(window);
  }
  changed_.notify_all();
}

void BatchQueue::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

BatchesAhead::BatchesAhead(BatchMaker& maker, std::vector<uint8_t>& first, std::vector<uint8_t>& second,
                           platform::BackgroundThread& thread)
    : maker_(maker), queue_({&first, &second}), thread_(thread) {
  started_ = thread_.Start([this] {
    for (;;) {
      std::vector<uint8_t>* window = queue_.Window();
      if (!window) return;
      Batch b = maker_.Make(*window);
      queue_.Put(0, b);
      // The last batch is put in the queue before the thread ends, so the coder sees the end or
      // the failure.
      if (b.failed || b.chunks == 0) return;
    }
  });
}

BatchesAhead::~BatchesAhead() {
  // Close comes first, or a reader waiting for a free window would keep Wait from returning.
  queue_.Close();
  thread_.Wait();
}

}  // namespace velk
