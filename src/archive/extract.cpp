// Extracting entries of the current archive into the current directory: ExtractFileFromArchive for
// one entry, and the extract command (F7) around it.
//
// Entry names and sizes come from whoever made the archive. A name that is not a plain file name
// is refused, so nothing is written outside the current directory; the entry is unpacked under
// temporary names and its size checked before it takes its own name, so a damaged entry never
// leaves a file (or destroys an existing one) under that name.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/commands.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "compress/compress.h"
#include "graphics/filetypes.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

bool StoredInRunLengthForm(int16_t type) { return type == kBmp || type == kTga || type == kTif; }

// Follows the chunk headers of a stream as its bytes go by and adds up the bytes the chunks stand
// for (a raw chunk its payload, a coded one the count at the front of its payload), so that an
// entry's size can be checked before anything is unpacked.
class ChunkWalker {
 public:
  void Feed(const uint8_t* data, size_t n) {
    while (n > 0 && !broken_) {
      if (skip_ > 0) {
        size_t step = skip_ < static_cast<int64_t>(n) ? static_cast<size_t>(skip_) : n;
        skip_ -= step;
        data += step;
        n -= step;
        continue;
      }
      bytes_[have_++] = *data++;
      --n;
      if (have_ == 3) {
        int64_t length = bytes_[0] + bytes_[1] * 256;
        if (bytes_[2] == 0) {
          total_ += length;
          skip_ = length;
          have_ = 0;
        } else if (length < 3) {
          broken_ = true;  // a coded payload holds at least its count and table size
        } else {
          payload_ = length;
        }
      } else if (have_ == 5) {
        total_ += bytes_[3] + bytes_[4] * 256;
        skip_ = payload_ - 2;
        have_ = 0;
      }
    }
  }
  // The decoded size, or -1 when the stream is broken or ends inside a chunk.
  int64_t Total() const { return broken_ || have_ != 0 || skip_ != 0 ? -1 : total_; }

 private:
  uint8_t bytes_[5] = {};
  int have_ = 0;
  int64_t skip_ = 0;
  int64_t payload_ = 0;
  int64_t total_ = 0;
  bool broken_ = false;
};

// The number of bytes a run-length form stands for; -1 when the file can't be read.
int64_t RunLengthExpansion(const char* path) {
  int handle = OpenRead(path);
  if (handle < 0) return -1;
  std::vector<uint8_t> block(1 << 20);
  int64_t total = 0;
  bool afterZero = false;
  for (;;) {
    long got = ReadBytes(handle, block.data(), block.size());
    if (got < 0) {
      CloseFile(handle);
      return -1;
    }
    if (got == 0) break;
    const uint8_t* p = block.data();
    const uint8_t* end = p + got;
    if (afterZero) {
      total += *p++;
      afterZero = false;
    }
    while (p < end) {
      const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
      if (!zero) {
        total += end - p;
        break;
      }
      total += zero - p;
      if (zero + 1 == end) {
        afterZero = true;  // the count is the first byte of the next block
        break;
      }
      total += zero[1];
      p = zero + 2;
    }
  }
  CloseFile(handle);
  return total;
}

}  // namespace

bool PlainFileName(const char* name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

int ExtractEntryAs(int index, const char* target) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  const FileRecord entry = CurrentArchive[index];
  const std::string archive = szChosenArchiveFile;
  const std::string shown = ShownName(entry.szName);
  if (!PlainFileName(entry.szName)) {
    ErrorMessage(Format("The archive entry \"%s\" is not a plain file name; it was not extracted.", shown.c_str()));
    return 1;
  }
  const std::string damaged = Format("%s is damaged in the archive; it was not extracted.", shown.c_str());
  if (entry.lNewSize < 0 || entry.lOldSize < 0) {
    ErrorMessage(damaged);
    return 1;
  }

  int handle = OpenRead(archive.c_str());
  if (handle < 0) {
    CantOpen(archive);
    return 1;
  }
  if (SeekTo(handle, entry.lOffset) != entry.lOffset) {
    CloseFile(handle);
    ErrorMessage(damaged);
    return 1;
  }

  char extension[8];
  GetFileExt(extension, entry.szName);
  int16_t type = GetFileType(extension);
  int16_t progress = static_cast<int16_t>(30 - entry.lOldSize / uiBuffSize[type]);

  // The stored data goes into the file szTempConv names, so that a break removes it.
  TempFile stream(TempNameIn(""));
  int out = CreateFile(stream.c_str());
  if (out < 0) {
    stream.Release();
    CloseFile(handle);
    ErrorMessage("Can't create a temporary file in the current directory.");
    return 1;
  }
  SetTempConv(stream.path());
  TempFile unpacked(TempNameIn(""));
  const std::string writeFailed =
      Format("Writing %s failed (is the disk full?); it was not extracted.", shown.c_str());
  auto fail = [&](const std::string& message) {
    stream.Reset("");
    unpacked.Reset("");
    SetTempConv("");
    ErrorMessage(message);
    return 1;
  };

  // Copy the stored data, following its chunks: a stream that ends early, or that stands for more
  // bytes than the entry can hold, is refused before it is unpacked.
  ChunkWalker walker;
  {
    std::vector<uint8_t> block(1 << 20);
    int64_t left = entry.lNewSize;
    bool shortData = false, writeError = false;
    while (left > 0) {
      size_t want = left < static_cast<int64_t>(block.size()) ? static_cast<size_t>(left) : block.size();
      long got = ReadBytes(handle, block.data(), want);
      if (got > 0) {
        walker.Feed(block.data(), static_cast<size_t>(got));
        if (!WriteBytes(out, block.data(), static_cast<size_t>(got))) {
          writeError = true;
          break;
        }
        left -= got;
      }
      if (got < static_cast<long>(want)) {
        shortData = true;
        break;
      }
    }
    CloseFile(handle);
    CloseFile(out);
    if (writeError) return fail(writeFailed);
    if (shortData) return fail(damaged);
  }
  int64_t decoded = walker.Total();
  bool runLength = StoredInRunLengthForm(type);
  // The run-length form is at most twice as long as the file; anything else must decode exactly.
  if (decoded < 0 || (runLength ? decoded > 2 * static_cast<int64_t>(entry.lOldSize) : decoded != entry.lOldSize))
    return fail(damaged);

  if (UnsplitCompress(stream.c_str(), unpacked.c_str(), &progress) != 0)
    return fail(Format("%s could not be unpacked: its data in the archive is damaged, or writing failed; "
                       "it was not extracted.",
                       shown.c_str()));
  if (GetFsize(unpacked.c_str()) != decoded) return fail(damaged);
  stream.Reset("");
  SetTempConv(unpacked.path());

  const char* result = unpacked.c_str();
  if (runLength) {
    if (RunLengthExpansion(unpacked.c_str()) != entry.lOldSize) return fail(damaged);
    // The file is rebuilt under szTempConv's name again, so a break still removes it.
    stream.Reset(TempNameIn(""));
    SetTempConv(stream.path());
    if (UnRleFile(unpacked.c_str(), stream.c_str()) != 0) return fail(writeFailed);
    for (int column = 25 + (progress > 0 ? progress : 0); column <= 54; ++column) Display(12, column, szMark, 9, 0);
    unpacked.Reset("");
    result = stream.c_str();
  }
  if (GetFsize(result) != entry.lOldSize) return fail(damaged);

  // Only a complete file takes the entry's name; a file of that name is replaced in one step.
  if (!RenameFile(result, target))
    return fail(Format("Can't write %s; it was not extracted.", ShownName(target).c_str()));
  // The temporary name is gone now; forget it rather than delete by it.
  stream.Release();
  unpacked.Release();
  SetTempConv("");
  return 0;
}

int ExtractFileFromArchive(int index) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  return ExtractEntryAs(index, CurrentArchive[index].szName);
}

void ExtractCommand() {
  if (szChosenArchiveFile[0] == 0) {
    ErrorMessage("You haven't chosen an archive file yet.");
    return;
  }
  if (RefreshDirectory() != 0) return;
  if (ListArchive(32, std::string("EXTRACT FILES FROM ") + szChosenArchiveFile) == 27) return;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    if (!CurrentArchive[i].cMark) continue;
    InfoMessage(Format("Extracting %s from %s...", ShownName(CurrentArchive[i].szName).c_str(), szChosenArchiveFile),
                0);
    ExtractFileFromArchive(i);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
