#include "archive/entry_memory.h"

#include <unistd.h>

#include <algorithm>
#include <span>
#include <cstring>
#include <thread>

#include "archive/checksum.h"
#include "archive/entry_data.h"
#include "archive/format.h"
#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/zero_runs.h"
#include "platform/background_thread.h"
#include "platform/files.h"

namespace velk {
namespace {

// A null pointer means the work can't be cancelled. Relaxed order is enough because the flag
// guards no other data.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

EntryReadResult ReadEntryIntoMemory(const std::string& path, const FileRecord& entry, int16_t type,
                                    const std::atomic<bool>* cancel, ByteBlock* file) {
  file->size = 0;
  if (entry.lOffset < 0 || entry.lNewSize < 0 || entry.lOldSize < 0 || entry.lNewSize > kMaxEntryInMemory ||
      entry.lOldSize > kMaxEntryInMemory)
    return EntryReadResult::kDamaged;
  // A format-2 entry carries its type.
  if (entry.iType >= 0) type = entry.iType;
  if (!KnownType(type)) return EntryReadResult::kDamaged;
  int fd = OpenRead(path.c_str());
  if (fd < 0) return EntryReadResult::kCannotRead;
  ByteBlock storedBlock;
  storedBlock.Allocate(static_cast<size_t>(entry.lNewSize));
  std::span<uint8_t> stored(storedBlock.data.get(), storedBlock.size);
  ssize_t got = 0;
  size_t have = 0;
  while (have < stored.size() &&
         (got = pread(fd, stored.data() + have, stored.size() - have, static_cast<off_t>(entry.lOffset) + static_cast<off_t>(have))) > 0)
    have += static_cast<size_t>(got);
  CloseFile(fd);
  if (have != stored.size()) return EntryReadResult::kDamaged;  // the archive ends inside the entry

  const bool zeroRuns = StoredInZeroRunForm(type);
  const size_t oldSize = static_cast<size_t>(entry.lOldSize);
  // The zero-run form is at most twice the file; the plain file exactly its old size.
  const size_t limit = zeroRuns ? 2 * oldSize : oldSize;

  // Where each chunk's bytes go, checked before anything is decoded.
  std::vector<DecodeJob> coded;
  struct Raw {
    const uint8_t* payload;
    size_t length, offset;
  };
  std::vector<Raw> raw;
  size_t total = 0;
  const bool walked = WalkChunks(stored.data(), stored.size(), [&](const ChunkView& c) {
    if (c.bytes > limit - total) return false;
    if (c.kind == 0)
      raw.push_back({c.payload, c.length, total});
    else
      coded.push_back({c.payload, c.length, reinterpret_cast<uint8_t*>(total), c.bytes, 0});
    total += c.bytes;
    return true;
  });
  if (!walked) return EntryReadResult::kDamaged;
  if (!zeroRuns && total != oldSize) return EntryReadResult::kDamaged;
  // Two bytes of the zero-run form stand for at most 255: an old size beyond that is a lie.
  if (zeroRuns && oldSize / 128 > total) return EntryReadResult::kDamaged;

  ByteBlock form;
  ByteBlock& outBlock = zeroRuns ? form : *file;
  outBlock.Allocate(total);
  std::span<uint8_t> out(outBlock.data.get(), total);
  for (const Raw& r : raw) std::memcpy(out.data() + r.offset, r.payload, r.length);
  for (DecodeJob& j : coded) j.out = out.data() + reinterpret_cast<size_t>(j.out);
  // The coded chunks are independent: a few threads take batches of them, two streams at a time.
  constexpr size_t kBatch = 8;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t b; !Cancelled(cancel) && (b = next.fetch_add(kBatch)) < coded.size();)
      HuffmanDecodeMany(coded.data() + b, static_cast<int>(std::min(kBatch, coded.size() - b)));
  };
  unsigned helpers = std::min(platform::UsableCores(), 4u) - 1;
  helpers = std::min<unsigned>(helpers, static_cast<unsigned>(coded.size() / kBatch));
  std::vector<std::thread> threads(helpers);
  unsigned started = 0;  // where fewer can be had, those there share the chunks
  while (started < helpers && platform::StartHelperThread(threads[started], work)) ++started;
  threads.resize(started);
  work();
  for (auto& t : threads) t.join();
  storedBlock = ByteBlock{};  // decoded: the stored data is not needed any more
  if (Cancelled(cancel)) return EntryReadResult::kCancelled;
  for (const DecodeJob& j : coded)
    if (j.result != static_cast<long>(j.capacity)) return EntryReadResult::kDamaged;
  // The file must be the one added, where the entry says which that was.
  auto checked = [&](const ByteBlock& made) {
    const bool sound = !(entry.cFlags & kHasChecksum) || Checksum(made.data.get(), made.size) == entry.ullChecksum;
    return sound ? EntryReadResult::kOk : EntryReadResult::kDamaged;
  };
  if (!zeroRuns) return out.size() == oldSize ? checked(*file) : EntryReadResult::kDamaged;
  file->Allocate(oldSize);
  ZeroRunDecoder decoder;
  size_t consumed = 0;
  size_t made = decoder.Decode(form.data.get(), form.size, &consumed, file->data.get(), file->size);
  if (consumed != form.size || decoder.Pending() || made != oldSize) return EntryReadResult::kDamaged;
  return checked(*file);
}

}  // namespace velk
