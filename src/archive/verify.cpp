/*
 * Tests an archive in two stages: a walk over the entry headers collects the entries and the
 * offsets of their stored data, then each entry is read, unpacked and checked on its own. The
 * verifier keeps its buffers and an in-memory file from one entry to the next, so one verifier
 * serves one thread. Stored data is read at explicit offsets, which lets several verifiers share a
 * descriptor. VerifyInOrder hands out entries under one mutex and one condition variable, while
 * the calling thread reports the verdicts by index.
 */
#include "archive/verify.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "archive/checksum.h"
#include "archive/entry_data.h"
#include "archive/store.h"
#include "kit/codec_table.h"
#include "kit/memory_codecs.h"
#include "platform/files.h"
#include "platform/format.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// 0 when all n bytes were read, kEnded when the file ends first, else errno of the failed read.
constexpr int kEnded = -1;
int ReadAt(int fd, void* out, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    // A short read is continued where it stopped: if 60 of 100 bytes arrive, the next call asks
    // for 40 at offset + 60.
    ssize_t got = pread(fd, static_cast<uint8_t*>(out) + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    // Zero bytes means the end of the file; without this return the loop would never finish.
    if (got == 0) return kEnded;
    done += static_cast<size_t>(got);
  }
  return 0;
}

// "GIF", "TIF" ...: the type's extension in capitals.
std::string TypeName(int16_t type) { return kit::CodecOf(type).label; }

}  // namespace

// A break within the directory still returns true: the entries gathered before it can be tested,
// and d->broken says why the walk stopped.
bool WalkDirectory(int fd, int64_t fileSize, WalkedDirectory* d, std::string* problem) {
  FileBytes bytes(fd);
  ArchiveHead head;
  const HeadStatus status = ReadArchiveHead(bytes, &head);
  d->readError = bytes.error();
  // A failed read is told apart first, so that a disk error is not reported as a damaged or
  // foreign file; *problem stays untouched.
  if (status != HeadStatus::kOk && d->readError != 0) return false;
  switch (status) {
    case HeadStatus::kOk: break;
    case HeadStatus::kUnknownVersion:
      *problem = Format("it uses version %d of the archive format, which this Velk does not know", head.version);
      return false;
    case HeadStatus::kDamaged:
      *problem = "its header's checksum does not match";
      return false;
    case HeadStatus::kNotArchive: *problem = ""; return false;
  }
  d->format = head.format;
  d->declared = head.count;
  int64_t position = head.firstEntry;
  std::set<std::string> names;
  for (uint64_t i = 0; i < head.count; ++i) {
    EntryFields e;
    int64_t data = 0;
    switch (ReadEntryHeader(bytes, head.format, position, &e, &data)) {
      case EntryStatus::kOk: break;
      case EntryStatus::kCut:
        // kCut covers both a failed read and a file that ends too early; the reader's error tells
        // which.
        d->broken = bytes.error() != 0 ? Format("its header cannot be read: %s", std::strerror(bytes.error()))
                                       : std::string("the directory ends inside this entry's header");
        return true;
      case EntryStatus::kBadLengths: d->broken = "its header is damaged (its lengths are impossible)"; return true;
      case EntryStatus::kBadChecksum: d->broken = "its header is damaged (its checksum does not match)"; return true;
    }
    // Compared with the room left, so no sum can overflow: with data at 900 in a 1000-byte file,
    // 100 bytes fit and 101 do not.
    if (e.storedSize > fileSize - data) {
      d->broken = Format("its stored data (%s bytes) runs past the end of the archive", CountText(e.storedSize).c_str());
      d->brokenEntry = e;
      d->brokenHasName = true;
      return true;
    }
    // Names are collected for format 2 alone; a repeated one ends the walk, and the second entry
    // is not added.
    if (head.format == ArchiveVersion::k2 && !names.insert(e.name).second) {
      d->broken = "an entry before it has the same name";
      d->brokenEntry = e;
      d->brokenHasName = true;
      return true;
    }
    d->entries.push_back(e);
    d->offsets.push_back(data);
    // The next header follows directly on this entry's stored data, so the size must have passed
    // the check above.
    position = data + e.storedSize;
  }
  return true;
}

EntryVerifier::EntryVerifier()
    : headerFd_(memfd_create("velk-test", MFD_CLOEXEC)), blocks_(std::make_unique<EntryBuffers>()) {}
// A new set replaces the old one, never null, because Verify uses blocks_ without a test.
void EntryVerifier::Release() { blocks_ = std::make_unique<EntryBuffers>(); }
EntryVerifier::~EntryVerifier() {
  if (headerFd_ >= 0) close(headerFd_);
}

// The first problem found is returned. Name, type and sizes come first, since they need no read of
// the stored data.
std::string EntryVerifier::Verify(int fd, ArchiveVersion format, const EntryFields& e, int64_t offset,
                                  std::string* details) {
  // The C string ends at the first zero byte, so a name with one inside would be judged by its
  // front part alone; the search catches that.
  if (!PlainFileName(e.name.c_str()) || e.name.find('\0') != std::string::npos)
    return "its name is not a plain file name, so it cannot be extracted";
  if (!PrintableName(e.name.c_str())) return "its name has a control character, so it cannot be extracted";
  const bool format2 = format == ArchiveVersion::k2;
  if (format2 && !ValidUtf8(e.name)) return "its name is not UTF-8, so it cannot be extracted";
  const int16_t type = format2 ? e.type : StoredType(e.name.c_str());
  if (!KnownType(type)) return Format("its type (%d) is not one this Velk knows", type);
  // Both sizes are limited before they size a buffer and before oldSize is narrowed to int32_t.
  if (e.storedSize > kMaxEntryInMemory || e.oldSize > kMaxEntryInMemory) return "it is too large to be extracted";
  ByteBlock& stored = blocks_->stored;  // kept from entry to entry
  ByteBlock& file = blocks_->file;
  stored.Allocate(static_cast<size_t>(e.storedSize));
  if (const int got = ReadAt(fd, stored.data.get(), stored.size, offset); got != 0)
    return got == kEnded ? std::string("its stored data cannot be read")
                         : Format("its stored data cannot be read: %s", std::strerror(got));
  // The stored data's checksum is worked out beside the decoding.
  uint64_t storedSum = 0;
  if (format2) checksummer_.Run([&] { storedSum = Checksum(stored.data.get(), stored.size); });
  int16_t progress = 0;
  const bool decoded =
      UnpackStoredData(stored.data.get(), stored.size, type, static_cast<int32_t>(e.oldSize), &progress, file, &blocks_->form);
  // The background job writes storedSum, so it may be read only after this wait; a failed decode
  // waits as well.
  checksummer_.Wait();
  // Tested before the decoding result, so that damaged data is named as the cause when it also
  // fails to decode.
  if (format2 && storedSum != e.storedChecksum) return "its stored data is damaged (its checksum does not match)";
  if (!decoded) return Format("its stored data does not decode to its %s bytes", CountText(e.oldSize).c_str());
  if (format2 && (e.flags & kHasChecksum) && Checksum(file.data.get(), file.size) != e.checksum)
    return "it is damaged (its checksum does not match)";
  // The type's header reader on the bytes in memory; where the kit reads a header only from a file,
  // on the bytes in an anonymous in-memory file read by its /proc name.
  kit::FileInfo info;
  bool picture = false;
  const kit::Codec& codec = kit::CodecOf(type);
  if (codec.memoryInfo) {
    const kit::Bytes bytes(file.data.get(), file.size);
    picture = codec.memoryInfo(bytes.first(std::min(bytes.size(), kit::kInfoHeadBytes)), bytes.size(), &info) == 0;
  } else if (headerFd_ >= 0 && ftruncate(headerFd_, 0) == 0) {
    // The file was just cut to zero length, so a shorter entry is not followed by the tail of a
    // longer one before it.
    size_t done = 0;
    while (done < file.size) {
      ssize_t n = pwrite(headerFd_, file.data.get() + done, file.size - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const std::string name = "/proc/self/fd/" + std::to_string(headerFd_);
    picture = done == file.size && codec.info(name.c_str(), &info) == 0;
  }
  // The stored bytes are sound, and -x gives them back as they were, picture or not.
  if (!picture) {
    *details = Format("%s bytes, not a picture with a %s header", CountText(e.oldSize).c_str(), TypeName(type).c_str());
    return "";
  }
  *details = Format("%s bytes, %dx%d, %d bit%s", CountText(e.oldSize).c_str(), info.width, info.length, info.bpp,
                    info.bpp == 1 ? "" : "s");
  return "";
}

void VerifyInOrder(size_t count, const std::function<std::string(EntryVerifier&, size_t, std::string*)>& judge,
                   const std::function<uint64_t(size_t)>& cost, const std::function<void(size_t, const Verdict&)>& report) {
  // A few entries at a time: each one's chunks are decoded on all cores already, so this mostly
  // keeps the cores busy through small entries (a photo is one or two chunks).
  constexpr unsigned kMostThreads = 4;
  // 384 MiB, shared by the entries in work on all helpers.
  constexpr uint64_t kBudget = uint64_t{384} << 20;
  const unsigned threads = std::min<unsigned>(kMostThreads, platform::UsableCores());
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Verdict> verdicts(count);
  std::vector<char> done(count, 0);
  size_t next = 0;
  uint64_t inWork = 0;
  bool stop = false;
  auto work = [&] {
    EntryVerifier verifier;
    for (;;) {
      size_t i;
      uint64_t need;
      {
        std::unique_lock<std::mutex> hold(lock);
        // With 300 MiB in work, an entry of 84 MiB is let in and one of 100 MiB waits. An entry
        // above the whole budget gets in when nothing else is in work, else it would wait forever.
        // The test of next against count comes before cost(next), which keeps the index in range.
        changed.wait(hold, [&] { return stop || next >= count || inWork == 0 || inWork + cost(next) <= kBudget; });
        if (stop || next >= count) return;
        // Index and memory are taken under the same hold of the lock, so no two helpers get one
        // entry or spend the same room.
        i = next++;
        need = cost(i);
        inWork += need;
      }
      Verdict v;
      try {
        v.problem = judge(verifier, i, &v.details);
      } catch (const std::bad_alloc&) {
        verifier.Release();  // nothing is known of the entry; what was had is let go
        v = Verdict{};
        v.untested = true;
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        verdicts[i] = std::move(v);
        done[i] = 1;
        inWork -= need;
      }
      // Wakes everyone, because the caller waiting for a verdict and helpers waiting for room
      // share this condition variable.
      changed.notify_all();
    }
  };
  // With one usable core no helper is made, and the loop on the calling thread does the work.
  std::vector<std::thread> helpers(threads > 1 ? threads : 0);
  // A single helper can work through the whole list, so failed starts matter only when none
  // succeeded.
  size_t started = 0;
  for (auto& t : helpers)
    if (platform::StartHelperThread(t, work)) ++started;
  if (started == 0) {
    // No helper could be had: one entry after another, here.
    EntryVerifier verifier;
    for (size_t i = 0; i < count; ++i) {
      Verdict v;
      try {
        v.problem = judge(verifier, i, &v.details);
      } catch (const std::bad_alloc&) {
        verifier.Release();
        v = Verdict{};
        v.untested = true;
      }
      report(i, v);
    }
    return;
  }
  // A verdict that is ready early stays in its slot until its turn: entry 2 may finish first, but
  // is reported after 0 and 1.
  for (size_t i = 0; i < count; ++i) {
    Verdict v;
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return done[i] != 0; });
      v = std::move(verdicts[i]);
    }
    // Called without the lock, so a slow report does not hold up the helpers.
    report(i, v);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  // The helpers use this function's locals by reference, so they must end before it returns;
  // threads that did not start are passed over.
  for (auto& t : helpers)
    if (t.joinable()) t.join();
}

}  // namespace velk
