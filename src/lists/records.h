// File records: name order, sizes with thousands separators, and the contents line of an archive
// entry.
#pragma once

#include <cstdint>
#include <string>

#include "state/globals.h"

namespace velk {

// Puts the records into natural name order (platform/natural_order.h: img2 before img10, case
// ignored, ties by case) with a stable sort, so records with equal names keep their order.
void SortFiles(FileRecord* list, int count);

// The value right-aligned in 11 characters with commas between groups of three digits (12 from
// 1,000,000,000 up, and with a leading minus sign for negative values). `out` holds 14 or more.
void SprintfComma(char* out, int32_t value);
std::string SprintfComma(int32_t value);

// The saving of an entry in percent: 100 - shown / old x 100, where the shown size is the stored
// size but never more than the old size. An entry of old size 0 saves nothing: 0.
double EntrySaving(const FileRecord& record);
int32_t ShownNewSize(const FileRecord& record);

// One contents line of CurrentArchive[index]; mode 32 puts a mark column in front. `out` holds 80.
void CreateListLine(char* out, int index, int mode);

}  // namespace velk
