#include "archive/entry_memory.h"

#include <unistd.h>

#include "archive/entry_data.h"
#include "archive/format.h"
#include "compress/chunks.h"
#include "compress/huffman.h"
#include "compress/zero_runs.h"
#include "platform/files.h"

namespace velk {
namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

EntryReadResult ReadEntryIntoMemory(const std::string& path, const FileRecord& entry, int16_t type,
                                    const std::atomic<bool>* cancel, std::vector<uint8_t>* file) {
  file->clear();
  if (entry.lOffset < 0 || entry.lNewSize < 0 || entry.lOldSize < 0 || entry.lNewSize > kMaxStoredSize ||
      entry.lOldSize > kMaxStoredSize)
    return EntryReadResult::kDamaged;
  int fd = OpenRead(path.c_str());
  if (fd < 0) return EntryReadResult::kCannotRead;
  std::vector<uint8_t> stored(static_cast<size_t>(entry.lNewSize));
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
  std::vector<uint8_t> form;
  std::vector<uint8_t>& out = zeroRuns ? form : *file;
  const size_t limit = zeroRuns ? 2 * oldSize : oldSize;
  out.reserve(limit);
  size_t at = 0;
  while (at < stored.size()) {
    if (Cancelled(cancel)) return EntryReadResult::kCancelled;
    if (stored.size() - at < 3) return EntryReadResult::kDamaged;
    size_t length = stored[at] | static_cast<size_t>(stored[at + 1]) << 8;
    uint8_t kind = stored[at + 2];
    at += 3;
    if (stored.size() - at < length || length > (kind ? kMaxCodedPayload : kMaxRawPayload)) return EntryReadResult::kDamaged;
    const uint8_t* payload = stored.data() + at;
    at += length;
    if (kind == 0) {
      if (out.size() + length > limit) return EntryReadResult::kDamaged;
      out.insert(out.end(), payload, payload + length);
      continue;
    }
    if (length < 3) return EntryReadResult::kDamaged;
    size_t n = payload[0] | static_cast<size_t>(payload[1]) << 8;
    if (out.size() + n > limit) return EntryReadResult::kDamaged;
    size_t start = out.size();
    out.resize(start + n);
    if (HuffmanDecode(payload, length, out.data() + start, n) != static_cast<long>(n)) return EntryReadResult::kDamaged;
  }
  if (!zeroRuns) return out.size() == oldSize ? EntryReadResult::kOk : EntryReadResult::kDamaged;
  file->resize(oldSize);
  ZeroRunDecoder decoder;
  size_t consumed = 0;
  size_t made = decoder.Decode(form.data(), form.size(), &consumed, file->data(), file->size());
  if (consumed != form.size() || decoder.Pending() || made != oldSize) return EntryReadResult::kDamaged;
  return EntryReadResult::kOk;
}

}  // namespace velk
