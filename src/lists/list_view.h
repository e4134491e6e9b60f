// What a list shows of its records: the rows in their order (natural name order, or by size, date
// or type), without the hidden names unless they are asked for, and only those that match the
// filter typed; the marks and what the marked records hold.
//
//   ListView view;
//   view.Build(list, count, {.filter = "beach", .order = ListOrder::kSize});
//   const FileRecord& shown = list[view.rows[0]];     // the first row shown
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/globals.h"

namespace velk {

enum class ListOrder { kName, kSize, kDate, kType };

// The next order in the cycle name, size, date, type, and the word the frame shows for it.
ListOrder NextOrder(ListOrder order);
const char* OrderName(ListOrder order);

struct ViewSettings {
  std::string filter;  // a case-insensitive substring, or a pattern with '*' or '?'
  ListOrder order = ListOrder::kName;
  bool hidden = false;   // names starting with '.' shown too
  bool folders = false;  // a directory list: ".." first and the drives last, whatever the filter
};

// Whether `name` matches `filter`: every name matches an empty one; a filter with '*' or '?' is a
// DOS pattern for the whole name; any other is a part of the name. Case is ignored, and every
// other character ('[' too) stands for itself.
bool FilterMatches(const std::string& filter, const std::string& name);

// Hidden: a name starting with '.', but not "..".
bool HiddenName(const std::string& name);

struct ListView {
  std::vector<int> rows;  // indices into the records, in the order shown
  int named = 0;          // the records that count for the filter's "12 of 3,000": all but ".." and drives
  int matched = 0;        // of those, how many are shown

  void Build(const FileRecord* list, int count, const ViewSettings& settings);
  // The row of record `index`, or -1 when it is not shown.
  int RowOf(int index) const;
  // Forgets the order worked out last (the records have changed).
  void Forget() { sortedList_ = nullptr; }

 private:
  // All records in the order last asked for: a filter typed key by key only picks from them.
  std::vector<int> sorted_;
  const FileRecord* sortedList_ = nullptr;
  int sortedCount_ = -1;
  ListOrder sortedOrder_ = ListOrder::kName;
};

struct MarkTotal {
  int count = 0;
  int64_t bytes = 0;
};
MarkTotal CountMarks(const FileRecord* list, int count);

// Marks (or unmarks) the shown records whose names match `pattern` (as FilterMatches); returns how
// many changed.
int MarkMatching(FileRecord* list, const ListView& view, const std::string& pattern, bool mark);
// Marks every shown record, or turns every shown record's mark over.
void MarkAll(FileRecord* list, const ListView& view);
void InvertMarks(FileRecord* list, const ListView& view);

}  // namespace velk
