// GIF through giflib: information, loading, saving and the comment reader.
#include <gif_lib.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/codecs.h"
#include "platform/files.h"

namespace velk::kit {
namespace {

// Opens `name` for giflib. Returns kOk with *gif set, kOpenError, or kBadGif.
[[maybe_unused]] int OpenGif(const char* name, GifFileType** gif) {
  *gif = nullptr;
  int fd = OpenRead(name);
  if (fd < 0) return kOpenError;
  int error = 0;
  GifFileType* file = DGifOpenFileHandle(fd, &error);  // takes the descriptor, even on failure
  if (!file) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? kNoMemory : kBadGif;
  *gif = file;
  return kOk;
}

[[maybe_unused]] void CloseGif(GifFileType* gif) {
  int error = 0;
  if (gif) DGifCloseFile(gif, &error);
}

// Skips the rest of an extension whose first sub-block giflib has handed back.
[[maybe_unused]] bool SkipExtension(GifFileType* gif, GifByteType* block) {
  while (block)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// Walks the blocks of a GIF file up to its first image, without decoding anything.
class BlockReader {
 public:
  ~BlockReader() {
    if (file_) std::fclose(file_);
  }

  // Opens the file and reads past the header, the logical screen and the global colour table.
  int Open(const char* name) {
    int fd = OpenRead(name);
    if (fd < 0) return kOpenError;
    file_ = fdopen(fd, "rb");
    if (!file_) {
      CloseFile(fd);
      return kOpenError;
    }
    uint8_t header[13];
    if (!Read(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) return kBadGif;
    if (header[10] & 0x80) {
      long table = 3L << ((header[10] & 7) + 1);
      if (std::fseek(file_, table, SEEK_CUR) != 0) return kBadGif;
    }
    return kOk;
  }

  int Byte() { return std::getc(file_); }

  bool Read(void* buffer, size_t n) { return std::fread(buffer, 1, n, file_) == n; }

  bool SkipSubBlocks() {
    for (;;) {
      int n = Byte();
      if (n < 0) return false;
      if (n == 0) return true;
      if (std::fseek(file_, n, SEEK_CUR) != 0) return false;
    }
  }

  // Joins the data sub-blocks that follow, keeping at most `keep` bytes of them.
  bool ReadSubBlocks(std::string* text, size_t keep) {
    uint8_t block[255];
    for (;;) {
      int n = Byte();
      if (n < 0) return false;
      if (n == 0) return true;
      if (!Read(block, static_cast<size_t>(n))) return false;
      size_t take = std::min(static_cast<size_t>(n), keep > text->size() ? keep - text->size() : 0);
      text->append(reinterpret_cast<const char*>(block), take);
    }
  }

 private:
  FILE* file_ = nullptr;
};

}  // namespace

int gifinfo(const char* name, FileInfo* info) {
  BlockReader reader;
  int result = reader.Open(name);
  if (result != kOk) return result;
  for (;;) {
    int introducer = reader.Byte();
    if (introducer == 0x2C) {
      uint8_t descriptor[9];
      if (!reader.Read(descriptor, sizeof descriptor)) return kBadGif;
      info->width = descriptor[4] | descriptor[5] << 8;
      info->length = descriptor[6] | descriptor[7] << 8;
      info->bpp = 8;
      return kOk;
    }
    if (introducer != 0x21 || reader.Byte() < 0 || !reader.SkipSubBlocks()) return kBadGif;
  }
}

int getgifcomment(const char* name, char* buffer, int size) {
  BlockReader reader;
  int result = reader.Open(name);
  if (result != kOk) return result;
  std::string comment;
  bool found = false;
  for (;;) {
    int introducer = reader.Byte();
    if (introducer != 0x21) break;  // the first image, the trailer, or the end of what is readable
    int label = reader.Byte();
    if (label < 0) break;
    if (label != 0xFE) {
      if (!reader.SkipSubBlocks()) break;
      continue;
    }
    std::string text;
    if (!reader.ReadSubBlocks(&text, size > 0 ? static_cast<size_t>(size) : 0)) break;
    comment = std::move(text);
    found = true;
  }
  if (!found || !buffer || size <= 0) return found ? kOk : kBadGif;
  size_t n = std::min(comment.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, comment.data(), n);
  buffer[n] = '\0';
  return kOk;
}

}  // namespace velk::kit
