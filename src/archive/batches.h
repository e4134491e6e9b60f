// A file on its way into the archive, cut into batches of whole chunks: the bytes (or their
// zero-run form) that the chunk coder takes a batch at a time, made one batch after another in a
// single pass over the file, here or on a reader thread ahead of the coder.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "compress/byte_streams.h"
#include "archive/checksum.h"
#include "compress/zero_runs.h"
#include "platform/background_thread.h"

namespace velk {

constexpr size_t kPiece = 1 << 20;  // bytes of a file read at a time for the zero-run form
constexpr size_t kFormSizeUnknown = SIZE_MAX;

// How many chunks are in work at a time: enough for every worker to take several, few enough that
// the zero-run form of one batch stays in the processor's caches between its two passes.
size_t BatchChunks();

// Reads exactly n bytes unless the source ends or fails: the count, or -1.
long ReadFull(ByteSource& in, uint8_t* buffer, size_t n);

// The file's bytes, or their zero-run form, cut into batches of whole chunks (the last batch may
// end in a part chunk): one pass over the file, one batch after another.
class BatchMaker {
 public:
  BatchMaker(ByteSource& file, size_t size, bool zeroRuns, size_t chunk, size_t target);

  // Fills `window` with the next batch, the bytes left over from the last one first: *chunks is
  // the number of chunks in its first *taken bytes (0 once the file is done). False when reading
  // failed.
  bool Next(std::vector<uint8_t>& window, size_t* chunks, size_t* taken);
  // Next as a Batch in `window`, on any thread: running out of memory is a failure marked so.
  struct Batch Make(std::vector<uint8_t>& window);

  // After the last batch: the file was as long as it was said to be, no longer, and (when known)
  // made a form of the size measured before. *checksum is that of the file's bytes.
  bool Unchanged(size_t formSize, uint64_t* checksum);

 private:
  ByteSource& file_;
  const size_t size_;
  const bool zeroRuns_;
  const size_t chunk_, target_;
  ZeroRunEncoder encoder_;
  ChecksumStream checksum_;
  std::vector<uint8_t> piece_, carry_;
  size_t pieceAt_ = 0, pieceHave_ = 0;  // the piece of the file not yet in a batch
  size_t read_ = 0, total_ = 0;         // bytes of the file taken; cut into chunks
  bool ended_ = false;                  // the whole file has been read
};

// One batch: `chunks` chunks in the first `taken` bytes of `window`; chunks == 0 after the last.
struct Batch {
  std::vector<uint8_t>* window = nullptr;
  size_t chunks = 0, taken = 0;
  bool failed = false;    // reading failed
  bool noMemory = false;  // and that for want of memory
  int error = 0;          // else errno of the read that failed
};

// Where the coder takes a file's batches from.
class BatchSource {
 public:
  virtual ~BatchSource() = default;
  // The next batch, waited for when it is still being made.
  virtual Batch Take() = 0;
  // The window of a batch taken, done with.
  virtual void Give(std::vector<uint8_t>* window) = 0;
  // After the last batch: BatchMaker::Unchanged.
  virtual bool Unchanged(size_t formSize, uint64_t* checksum) = 0;
};

// The batches made here and now, in one window.
class BatchesHere : public BatchSource {
 public:
  BatchesHere(BatchMaker& maker, std::vector<uint8_t>& window) : maker_(maker), window_(window) {}
  Batch Take() override;
  void Give(std::vector<uint8_t>*) override {}
  bool Unchanged(size_t formSize, uint64_t* checksum) override { return maker_.Unchanged(formSize, checksum); }

 private:
  BatchMaker& maker_;
  std::vector<uint8_t>& window_;
};

// Batches handed from a reader thread to the coder, each marked with the number of the file it
// belongs to, in windows that take turns.
class BatchQueue {
 public:
  struct Marked {
    size_t file;
    Batch batch;
  };
  explicit BatchQueue(std::vector<std::vector<uint8_t>*> windows) : free_(std::move(windows)) {}

  // The reader's side: a free window (nullptr once the queue is closed); then the batch made in it.
  std::vector<uint8_t>* Window();
  void Put(size_t file, const Batch& batch);
  // The coder's side: the next batch (waited for); a window back.
  Marked Take();
  void Give(std::vector<uint8_t>* window);
  // The reader stops at its next window.
  void Close();

 protected:
  BatchQueue() = default;  // windows to be put in free_
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Marked> ready_;
  std::vector<std::vector<uint8_t>*> free_;
  bool closed_ = false;
};

// BatchMaker on a thread beside the caller's, a batch ahead: the next batch is read (and its
// zero-run form made) while the one before is coded and written. Started() is false when no
// thread could be had; the batches must then be made here.
class BatchesAhead : public BatchSource {
 public:
  BatchesAhead(BatchMaker& maker, std::vector<uint8_t>& first, std::vector<uint8_t>& second,
               platform::BackgroundThread& thread);
  ~BatchesAhead() override;
  bool Started() const { return started_; }
  Batch Take() override { return queue_.Take().batch; }
  void Give(std::vector<uint8_t>* window) override { queue_.Give(window); }
  bool Unchanged(size_t formSize, uint64_t* checksum) override { return maker_.Unchanged(formSize, checksum); }

 private:
  BatchMaker& maker_;
  BatchQueue queue_;
  platform::BackgroundThread& thread_;
  bool started_ = false;
};

}  // namespace velk
