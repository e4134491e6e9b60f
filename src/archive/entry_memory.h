// An archive entry's file made again in memory, for looking at it without extracting it: nothing
// is written anywhere, no progress is drawn, and the work can be called off between chunks. Safe
// to call from any thread (it reads the archive through its own descriptor and keeps no state).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/entry_data.h"
#include "state/globals.h"

namespace velk {

enum class EntryReadResult { kOk, kCannotRead, kDamaged, kCancelled };

// Reads the stored data of `entry` (its lOffset and lNewSize) from the archive file at `path` and
// turns it back into the file of `entry.lOldSize` bytes that it stands for, the zero-run form undone
// for `type` as an extraction would. The blocks are not cleared before they are filled.
EntryReadResult ReadEntryIntoMemory(const std::string& path, const FileRecord& entry, int16_t type,
                                    const std::atomic<bool>* cancel, ByteBlock* file);

}  // namespace velk
