// The memory pictures take: what one picture's loading and conversion take at most, from its
// header, and the bound that all the pictures of one run share, so that a run converting one file
// per core never holds more than that bound at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace velk {

// The bound of one run: VELK_MAX_MEMORY (in MB) when it is a number from 1 up, else a quarter of
// the memory the machine has free now (MemAvailable); 0 when neither is known (no bound).
uint64_t RunMemoryBound();
// How a refusal names where the bound comes from: "(VELK_MAX_MEMORY)" or "(a quarter of the free
// memory)".
std::string RunMemoryBoundSource();

// What a picture of the header's size and depth takes at most: the image at the depth it is held
// in, and the more of what its reading (the file's bytes, a reader's work: the coefficients of a
// progressive JPEG, a TIFF's raster) and what its conversion to `targetType` (none: -1, viewing)
// take beside the image (the copy reduced to a palette or widened to true colour, the writer's
// buffers). `head` is the file's first bytes (a JPEG's markers say whether it is progressive).
struct PictureSource {
  int width = 0, length = 0, bitsPerPixel = 0;
  int16_t type = -1;
  uint64_t fileBytes = 0;
  bool progressive = false;
};
uint64_t PictureBytes(const PictureSource& picture, int16_t targetType);

// Whether a JPEG file's first bytes show a progressive picture (its frame header is SOF2, SOF6,
// SOF10 or SOF14, before the first scan).
bool JpegIsProgressive(const uint8_t* bytes, size_t size);

// The memory the jobs of one run hold together, at most `bound` bytes. A job reserves what its
// picture takes before reading it and releases it when done. Reservations are granted in the order
// they are asked for: one that does not fit waits until the running jobs have released enough, and
// the ones asked for after it wait behind it, so a large picture is never passed over by a stream
// of small ones. A job holds one reservation at a time and never waits while holding one, so the
// running jobs always end and the first waiting one always comes in.
class PictureMemory {
 public:
  // `source` says where the bound comes from, in a refusal (as RunMemoryBoundSource does).
  PictureMemory(uint64_t bound, std::string source) : bound_(bound), source_(std::move(source)) {}
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  uint64_t bound() const { return bound_; }  // 0: none
  const std::string& source() const { return source_; }
  // Waits for its turn and for room, then takes `bytes` (which are at most the bound).
  void Reserve(uint64_t bytes);
  void Release(uint64_t bytes);
  // For tests and the run's accounting: what is held now, the most held at once, and the
  // reservations that had to wait.
  uint64_t held();
  uint64_t mostHeld();
  unsigned waited();

 private:
  const uint64_t bound_;
  const std::string source_;
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t held_ = 0, mostHeld_ = 0;
  uint64_t nextTicket_ = 0, serving_ = 0;
  unsigned waited_ = 0;
};

}  // namespace velk
