// "-t ARCHIVE...": tests archives the way zip -T and gzip -t do. Every entry is decoded in memory
// and must give exactly its old size, and the picture it gives must have a header of its type; an
// entry -x would refuse (a name that is not a plain file name) is not sound either. One line an
// entry, then a summary; nothing is written anywhere but to the console and velk.log.
//
// The directory is walked here rather than read with the archive reader, because a test must go on
// past a bad entry wherever the directory still says where the next one starts, and must say which
// entry the directory itself breaks at.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "kit/codec_table.h"
#include "lists/records.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/progress_line.h"
#include "shell/modes.h"
#include "shell/options.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"

namespace velk {
namespace {

constexpr const char* kUsage = "usage: velk -t [-q] ARCHIVE...\n";

struct Entry {
  char name[13] = {};
  int32_t storedSize = 0;
  int32_t oldSize = 0;
  int64_t offset = 0;  // of the stored data
};

// What the walk of a directory found: the entries whose data lies inside the file, and, when the
// directory breaks, where and how.
struct Directory {
  std::vector<Entry> entries;
  int declared = 0;      // the count in the archive's header
  std::string broken;    // what is wrong at entry number entries.size() + 1, if anything
  Entry brokenEntry;     // that entry's header, when it could be read
  bool brokenHasName = false;
};

bool ReadAt(int fd, void* out, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, static_cast<uint8_t*>(out) + done, n - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

int32_t Number3(const uint8_t* p) { return p[0] * 65536 + p[1] * 256 + p[2]; }

// A number with thousands commas, without the padding of the listing's columns.
std::string Comma(int32_t value) {
  std::string text = SprintfComma(value);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// False when the file is no archive at all (as the archive reader decides).
bool WalkDirectory(int fd, int64_t fileSize, Directory* d) {
  uint8_t header[9];
  if (!ReadAt(fd, header, sizeof header, 0) || std::memcmp(header, ArchiveSignature().data(), 4) != 0) return false;
  d->declared = header[7] * 256 + header[8];
  if (d->declared > kMaxArchiveEntries) return false;
  int64_t position = sizeof header;
  for (int i = 0; i < d->declared; ++i) {
    uint8_t h[kEntryHeaderSize];
    if (position + kEntryHeaderSize > fileSize || !ReadAt(fd, h, sizeof h, position)) {
      d->broken = "the directory ends inside this entry's header";
      return true;
    }
    Entry e;
    std::memcpy(e.name, h, 12);
    e.storedSize = Number3(h + 12);
    e.oldSize = Number3(h + 15);
    e.offset = position + kEntryHeaderSize;
    if (e.offset + e.storedSize > fileSize) {
      d->broken = Format("its stored data (%s bytes) runs past the end of the archive",
                         Comma(e.storedSize).c_str());
      d->brokenEntry = e;
      d->brokenHasName = true;
      return true;
    }
    d->entries.push_back(e);
    position = e.offset + e.storedSize;
  }
  return true;
}

// The kit's header readers, on bytes in memory: the bytes are put in an anonymous in-memory file,
// reused from entry to entry, and read by its /proc name.
class HeaderReader {
 public:
  HeaderReader() : fd_(memfd_create("velk-test", MFD_CLOEXEC)) {}
  ~HeaderReader() {
    if (fd_ >= 0) close(fd_);
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  // 0 when the bytes read as a picture of `type`, else the kit's result code.
  int Read(const uint8_t* data, size_t size, int16_t type, kit::FileInfo* info) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return kit::kNoMemory;
    for (size_t done = 0; done < size;) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return kit::kNoMemory;
      done += static_cast<size_t>(n);
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd_);
    return kit::CodecOf(type).info(name.c_str(), info);
  }

 private:
  int fd_;
};

// "GIF", "TIF" ...: the type's extension in capitals.
std::string TypeName(int16_t type) {
  std::string name = kit::CodecOf(type).extension;
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// The name as a column of 12: every byte of an entry's name is one glyph.
std::string NameColumn(const char* name) {
  return platform::SafeText(name) + std::string(12 - std::strlen(name), ' ');
}

void WriteLine(const std::string& text) {
  platform::HideProgressLine();
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  platform::ShowProgressLine();
}

// The blocks that an entry's stored data and file are read into, kept from entry to entry.
struct Blocks {
  ByteBlock stored, file;
};

// Tests one entry; an empty text when it is sound, else what is wrong with it.
std::string TestEntry(int fd, const Entry& e, HeaderReader& headers, Blocks& blocks, std::string* details) {
  ByteBlock& stored = blocks.stored;
  ByteBlock& file = blocks.file;
  if (!PlainFileName(e.name)) return "its name is not a plain file name, so it cannot be extracted";
  if (!PrintableName(e.name)) return "its name has a control character, so it cannot be extracted";
  stored.Allocate(static_cast<size_t>(e.storedSize));
  if (!ReadAt(fd, stored.data.get(), stored.size, e.offset)) return "its stored data cannot be read";
  const int16_t type = StoredType(e.name);
  int16_t progress = 0;
  if (!UnpackStoredData(stored.data.get(), stored.size, type, e.oldSize, &progress, file))
    return Format("its stored data does not decode to its %s bytes", Comma(e.oldSize).c_str());
  kit::FileInfo info;
  if (headers.Read(file.data.get(), file.size, type, &info) != 0)
    return Format("it decodes, but not to a picture with a %s header", TypeName(type).c_str());
  *details = Format("%s bytes, %dx%d, %d bit%s", Comma(e.oldSize).c_str(), info.width, info.length, info.bpp,
                    info.bpp == 1 ? "" : "s");
  return "";
}

int TestArchive(const std::string& path) {
  ReportErrorsAsLines(path);
  // The shared lock: other tests and extractions may read along, nothing may change the archive.
  ArchiveLock lock;
  switch (lock.Acquire(path, ArchiveLock::Mode::kShared)) {
    case ArchiveLock::Result::kLocked: break;
    case ArchiveLock::Result::kBusy: return kExitFailed;  // after the lock's message
    case ArchiveLock::Result::kCantOpen:
      CantOpen(path);
      return kExitFailed;
  }
  const int fd = lock.handle();
  struct stat st;
  Directory directory;
  if (fstat(fd, &st) != 0 || !WalkDirectory(fd, st.st_size, &directory)) {
    InvalidArchiveFile(path.c_str());
    return kExitFailed;
  }

  int64_t bytes = 0;
  for (const Entry& e : directory.entries) bytes += e.oldSize;
  platform::ProgressLine line(directory.entries.size(), bytes);
  HeaderReader headers;
  Blocks blocks;
  size_t bad = 0, untested = 0;
  for (const Entry& e : directory.entries) {
    line.Start(e.name);
    std::string details, problem;
    try {
      problem = TestEntry(fd, e, headers, blocks, &details);
    } catch (const std::bad_alloc&) {
      // Nothing is known of the entry: it is neither sound nor damaged. What was had is let go,
      // for the message and the next entries.
      blocks = Blocks{};
      line.Done(e.oldSize);
      ++untested;
      WriteLine("  " + NameColumn(e.name) + "  not tested: not enough memory");
      ErrorMessage(NoMemoryText(ShownName(e.name)));
      continue;
    }
    line.Done(e.oldSize);
    if (problem.empty()) {
      WriteLine("  " + NameColumn(e.name) + "  ok  " + details);
    } else {
      ++bad;
      WriteLine("  " + NameColumn(e.name) + "  BAD: " + problem);
      ErrorMessage(ShownName(e.name) + ": " + problem);
    }
  }

  const int total = directory.declared;
  if (!directory.broken.empty()) {
    // The entry the directory breaks at, and every one after it, cannot be tested.
    const int lost = total - static_cast<int>(directory.entries.size());
    const std::string number = Format("entry %d", static_cast<int>(directory.entries.size()) + 1);
    const std::string name =
        directory.brokenHasName ? NameColumn(directory.brokenEntry.name) : Format("%-12s", number.c_str());
    WriteLine("  " + name + "  BAD: " + directory.broken);
    std::string what = directory.brokenHasName ? ShownName(directory.brokenEntry.name) : number;
    ErrorMessage(what + ": " + directory.broken);
    bad += static_cast<size_t>(lost);
    if (lost > 1) WriteLine(Format("  %d %s after it cannot be reached", lost - 1, lost == 2 ? "entry" : "entries"));
  }
  const std::string shown = platform::TerminalText(path);
  if (untested > 0)
    WriteLine(Format("%s: %d of %d %s not tested for want of memory", shown.c_str(), static_cast<int>(untested),
                     total, total == 1 ? "entry was" : "entries were"));
  if (bad == 0 && untested == 0)
    WriteLine(Format("%s: %d %s tested, all sound", shown.c_str(), total, total == 1 ? "entry" : "entries"));
  else if (bad > 0)
    WriteLine(Format("%s: %d of %d %s damaged", shown.c_str(), static_cast<int>(bad), total,
                     total == 1 ? "entry is" : "entries are"));
  return bad == 0 && untested == 0 ? kExitDone : kExitFailed;
}

}  // namespace

int RunTest(const Arguments& args) {
  SetRunMode(1);
  ModeOptions options = ReadModeOptions(args);
  if (!options.problem.empty()) return UsageError("-t", options.problem, kUsage);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (options.operands.empty()) return UsageError("-t", "the archive is missing", kUsage);
  int code = kExitDone;
  for (const std::string& archive : options.operands)
    if (TestArchive(archive) != kExitDone) code = kExitFailed;
  return code;
}

}  // namespace velk
