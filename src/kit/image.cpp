#include "kit/image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "kit/decode_limits.h"
#include "kit/page_memory.h"
#include "platform/temp_registry.h"

namespace velk::kit {
namespace {

// Heap images from this size up are mapped on their own, aligned to 2 MB and marked for huge
// pages, so that a loader fills a 13 MB picture with a handful of page faults instead of
// thousands. (Not under AddressSanitizer, which watches only ordinary heap blocks.)
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedHeapImage = SIZE_MAX;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMappedHeapImage = SIZE_MAX;
#else
constexpr size_t kMappedHeapImage = size_t{1} << 20;
#endif
#else
constexpr size_t kMappedHeapImage = size_t{1} << 20;
#endif

// The store's counts, shared by every thread that reserves images.
std::atomic<int> liveImages{0};
std::atomic<uint64_t> conventionalLimit{0};  // 0: none
std::atomic<uint64_t> conventionalInUse{0};

// Counts `bytes` of heap memory as taken, or false when they do not fit under the cap. The bytes
// are counted before they are taken, so two threads never both fit under the cap.
bool CountHeapBytes(uint64_t bytes) {
  const uint64_t limit = conventionalLimit.load();
  if (!limit) {
    conventionalInUse += bytes;
    return true;
  }
  uint64_t inUse = conventionalInUse.load();
  do {
    if (bytes > limit - std::min(limit, inUse)) return false;
  } while (!conventionalInUse.compare_exchange_weak(inUse, inUse + bytes));
  return true;
}

int CheckArguments(int width, int length, int bpp) {
  if (bpp != 1 && bpp != 8 && bpp != 24) return kBadDepth;
  if (width <= 0 || length <= 0) return kBadSize;
  return kOk;
}

void Fill(imgdes* image, uint8_t* buffer, int width, int length, int bpp, MemoryKind kind) {
  image->ibuff = buffer;
  image->width = width;
  image->length = length;
  image->bpp = bpp;
  image->bytesPerRow = RowBytes(width, bpp);
  image->kind = kind;
  image->colors = bpp == 24 ? 0 : (bpp == 1 ? 2 : 256);
  for (int i = 0; i < 256; ++i) {
    uint8_t v = bpp == 1 ? (i ? 255 : 0) : static_cast<uint8_t>(i);
    image->palette[i] = {v, v, v};
  }
}

std::string DiskImageDirectory() {
  const char* dir = std::getenv("VELKTMP");
  if (dir && *dir) return dir;
  return ".";
}

// MemAvailable from /proc/meminfo, in bytes.
uint64_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t value = 0;
  std::string unit;
  while (in >> key >> value >> unit)
    if (key == "MemAvailable:") return value * 1024;
  long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

}  // namespace

uint64_t FreeMemoryBytes() { return AvailableMemory(); }

size_t RowBytes(int width, int bpp) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 7) / 8;
}

int xmallocimage(imgdes*, int width, int length, int bpp) {
  int check = CheckArguments(width, length, bpp);
  return check != kOk ? check : kNoXms;
}

int emallocimage(imgdes*, int width, int length, int bpp) {
  int check = CheckArguments(width, length, bpp);
  return check != kOk ? check : kNoEms;
}

int cmallocimage(imgdes* image, int width, int length, int bpp) {
  int check = CheckArguments(width, length, bpp);
  if (check != kOk) return check;
  uint64_t bytes = static_cast<uint64_t>(RowBytes(width, bpp)) * static_cast<uint64_t>(length);
  if (bytes > kMaxDecodeBytes || !CountHeapBytes(bytes)) return kNoMemory;
  size_t reserved = bytes;
  auto* buffer = bytes >= kMappedHeapImage ? MapPages(bytes, &reserved)
                                           : static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!buffer) {
    conventionalInUse -= bytes;
    return kNoMemory;
  }
  Fill(image, buffer, width, length, bpp, MemoryKind::kConventional);
  image->mappedSize = reserved;
  conventionalInUse += reserved - bytes;
  ++liveImages;
  return kOk;
}

int fmallocimage(imgdes* image, int width, int length, int bpp) {
  int check = CheckArguments(width, length, bpp);
  if (check != kOk) return check;
  uint64_t bytes = static_cast<uint64_t>(RowBytes(width, bpp)) * static_cast<uint64_t>(length);
  if (bytes > kMaxDecodeBytes) return kNoDiskRoom;
  // The file has no name at all where the file system allows; else a name only for the moment
  // between its making and its removal, when a break waits (the mapping keeps the space).
  const std::string dir = DiskImageDirectory();
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string path = dir + "/velkimgXXXXXX";
    platform::TempNamingHeld held;
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return kNoDiskRoom;
    unlink(path.c_str());
  }
  if (posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return kNoDiskRoom;
  }
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return kNoDiskRoom;
  Fill(image, static_cast<uint8_t*>(map), width, length, bpp, MemoryKind::kDisk);
  image->mappedSize = bytes;
  ++liveImages;
  return kOk;
}

int ReserveAlpha(imgdes* image) {
  if (!image || image->width <= 0 || image->length <= 0) return kBadSize;
  const uint64_t bytes = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->length);
  if (image->alpha) {
    std::memset(image->alpha, 0, static_cast<size_t>(bytes));
    return kOk;
  }
  if (bytes > kMaxDecodeBytes || !CountHeapBytes(bytes)) return kNoMemory;
  image->alpha = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (!image->alpha) {
    conventionalInUse -= bytes;
    return kNoMemory;
  }
  return kOk;
}

void FreeAlpha(imgdes* image) {
  if (!image || !image->alpha) return;
  const uint64_t bytes = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->length);
  std::free(image->alpha);
  conventionalInUse -= std::min(conventionalInUse.load(), bytes);
  image->alpha = nullptr;
  image->alphaOverBlack = false;
}

bool KeepAlphaIfUsed(imgdes* image, bool zeroIsOpaque) {
  if (!image || !image->alpha) return false;
  const size_t bytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->length);
  const uint8_t* a = image->alpha;
  const bool allOpaque = std::all_of(a, a + bytes, [](uint8_t v) { return v == 255; });
  const bool allZero = zeroIsOpaque && !allOpaque && std::all_of(a, a + bytes, [](uint8_t v) { return v == 0; });
  if (allOpaque || allZero) FreeAlpha(image);
  return image->alpha != nullptr;
}

int freeimage(imgdes* image) {
  // Only memory that the store reserved is released; a descriptor that points at rows of its
  // owner's (kind kNone) is left alone, and so is its alpha plane.
  if (!image || !image->ibuff || image->kind == MemoryKind::kNone) return kOk;
  FreeAlpha(image);
  if (image->kind == MemoryKind::kDisk) {
    munmap(image->ibuff, image->mappedSize);
  } else {
    if (image->mappedSize >= kMappedHeapImage)
      UnmapPages(image->ibuff, image->mappedSize);
    else
      std::free(image->ibuff);
    conventionalInUse -= std::min(conventionalInUse.load(), static_cast<uint64_t>(image->mappedSize));
  }
  --liveImages;
  image->ibuff = nullptr;
  image->kind = MemoryKind::kNone;
  image->mappedSize = 0;
  return kOk;
}

int LiveImages() { return liveImages; }

void LimitConventionalMemory(uint64_t bytes) { conventionalLimit = bytes; }

uint16_t cmavailable() {
  uint64_t paragraphs = AvailableMemory() / 16;
  return paragraphs > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(paragraphs);
}

int16_t emavailable() { return 0; }

int16_t xmavailable() {
  uint64_t kb = AvailableMemory() / 1024;
  return kb > 32767 ? 32767 : static_cast<int16_t>(kb);
}

int32_t fmavailable() {
  struct statvfs s;
  if (statvfs(DiskImageDirectory().c_str(), &s) != 0) return 0;
  uint64_t bytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace velk::kit
