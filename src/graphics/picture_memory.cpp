#include "graphics/picture_memory.h"

#include <algorithm>
#include <cstdlib>

#include "kit/codec_table.h"
#include "kit/depth.h"
#include "kit/image.h"

namespace velk {
namespace {

constexpr uint64_t kMB = uint64_t{1} << 20;

// The libraries' own buffers, the palettes, the writer's block: what any picture takes beside
// its pixels.
constexpr uint64_t kEveryPicture = 16 * kMB;

// VELK_MAX_MEMORY as a number of MB, or 0.
uint64_t SetBoundMB() {
  const char* set = std::getenv("VELK_MAX_MEMORY");
  if (!set || !*set) return 0;
  char* end = nullptr;
  const unsigned long long mb = std::strtoull(set, &end, 10);
  return end && *end == 0 ? mb : 0;
}

}  // namespace

uint64_t RunMemoryBound() {
  if (const uint64_t mb = SetBoundMB()) return mb * kMB;
  return kit::FreeMemoryBytes() / 4;
}

std::string RunMemoryBoundSource() {
  return SetBoundMB() ? "(VELK_MAX_MEMORY)" : "(a quarter of the free memory)";
}

bool JpegIsProgressive(const uint8_t* bytes, size_t size) {
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return false;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // a scan or the end before any frame
    if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
    at += 2 + ((static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3]);
  }
  return false;
}

uint64_t PictureBytes(const PictureSource& picture, int16_t targetType) {
  if (picture.width <= 0 || picture.length <= 0) return kEveryPicture;
  const int depth = std::max(kit::HoldingDepth(picture.bitsPerPixel), 1);
  const uint64_t pixels = static_cast<uint64_t>(picture.width) * static_cast<uint64_t>(picture.length);
  uint64_t image = static_cast<uint64_t>(kit::RowBytes(picture.width, depth)) * picture.length;
  // The formats that can carry transparency may hold a plane of alpha beside the colours.
  const bool mayHaveAlpha = picture.type == kBmp || picture.type == kTga || picture.type == kTif ||
                            picture.type == kPng || picture.type == kWebp || picture.type == kGif;
  if (mayHaveAlpha && picture.type != kGif) image += pixels;

  // Reading: the file's bytes (read whole or mapped) and the reader's work beyond the image.
  uint64_t reading = picture.fileBytes;
  if (picture.type == kJpg && picture.progressive) reading += 6 * pixels;  // 2 bytes a coefficient, 3 components
  if (picture.type == kTif) reading += 4 * pixels;  // the RGBA raster of CMYK, Lab, 16-bit and float pictures

  // Converting: the copy a target needs at another depth, and the writer's work.
  uint64_t converting = 0;
  if (const kit::Codec* target = targetType >= 0 ? kit::FindCodec(targetType) : nullptr) {
    switch (target->saveDepths) {
      case kit::SaveDepths::kPaletteOnly:
        // 24 bits are reduced into an 8-bit copy (with the reduction's tables); 1 bit may be widened.
        if (depth == 24) converting = 3 * pixels;
        else if (depth == 1) converting = pixels;
        break;
      case kit::SaveDepths::kTrueColourOnly:
      case kit::SaveDepths::kAsLoaded:
        // A writer that does not take the depth gets it widened, step by step: 1 bit to 8, 8 to 24.
        if (depth == 8) converting = 3 * pixels;
        else if (depth == 1) converting = 4 * pixels;
        break;
    }
    // A picture with transparency is written from a copy of straight colours and alpha (a GIF's
    // then reduced to a palette).
    if (mayHaveAlpha && target->keepsTransparency)
      converting = std::max(converting, 4 * pixels + (target->saveDepths == kit::SaveDepths::kPaletteOnly ? pixels : 0));
    if (targetType == kPng) converting += 4 * pixels;    // the rows and the whole file are made in memory
    if (targetType == kWebp) converting += 34 * pixels;  // the library's planes and its lossless search
  }
  return image + std::max(reading, converting) + kEveryPicture;
}

void PictureMemory::Reserve(uint64_t bytes) {
  if (bound_ == 0) return;           // no bound: nothing is counted
  bytes = std::min(bytes, bound_);   // more could never fit; the caller refuses such a picture first
  std::unique_lock<std::mutex> hold(lock_);
  const uint64_t ticket = nextTicket_++;
  auto fits = [&] { return serving_ == ticket && held_ + bytes <= bound_; };
  if (!fits()) {
    ++waited_;
    changed_.wait(hold, fits);
  }
  held_ += bytes;
  mostHeld_ = std::max(mostHeld_, held_);
  ++serving_;
  hold.unlock();
  changed_.notify_all();  // the next in line may fit too
}

void PictureMemory::Release(uint64_t bytes) {
  if (bound_ == 0) return;
  bytes = std::min(bytes, bound_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    held_ -= std::min(bytes, held_);
  }
  changed_.notify_all();
}

uint64_t PictureMemory::held() {
  std::lock_guard<std::mutex> hold(lock_);
  return held_;
}

uint64_t PictureMemory::mostHeld() {
  std::lock_guard<std::mutex> hold(lock_);
  return mostHeld_;
}

unsigned PictureMemory::waited() {
  std::lock_guard<std::mutex> hold(lock_);
  return waited_;
}

}  // namespace velk
