/*
 * Works out which records a list shows and in what order, without moving the records: rows holds
 * indices into the caller's array. Build sorts all indices first and keeps that order, then picks
 * from it by hidden names and filter, so typing a filter does not sort again. The kept order is
 * tied to the array's address, count and order, not its contents, so Forget must be called when
 * records change in place. The marks live in the records themselves; the marking functions go
 * through the rows of a built view, while CountMarks goes through the whole array.
 */
#include "lists/list_view.h"

#include <algorithm>
#include <string_view>

#include "lists/names.h"
#include "platform/files.h"
#include "platform/natural_order.h"

namespace velk {
namespace {

// The type is what follows the last dot, in lower case: "a.tar.GZ" gives "gz". A name whose only
// dot comes first, such as ".profile", has no type.
std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : platform::AsciiLower(name.substr(dot + 1));
}

// PrepareDir leaves sLongName empty for drives only, so a folder really named "[C]" is not taken
// for one.
bool DriveEntry(const FileRecord& r) { return r.sLongName.empty() && r.szName[0] == '['; }

}  // namespace

ListOrder NextOrder(ListOrder order) {
  switch (order) {
    case ListOrder::kName: return ListOrder::kSize;
    case ListOrder::kSize: return ListOrder::kDate;
    case ListOrder::kDate: return ListOrder::kType;
    default: return ListOrder::kName;
  }
}

const char* OrderName(ListOrder order) {
  switch (order) {
    case ListOrder::kName: return "by name";
    case ListOrder::kSize: return "by size";
    case ListOrder::kDate: return "by date";
    default: return "by type";
  }
}

// An empty pattern matches here too, so RETURN on an empty '+' prompt marks every shown record.
bool FilterMatches(const std::string& filter, const std::string& name) {
  if (filter.empty()) return true;
  if (filter.find_first_of("*?") != std::string::npos) return platform::WildcardMatch(filter, name);
  return platform::AsciiLower(name).find(platform::AsciiLower(filter)) != std::string::npos;
}

bool HiddenName(const std::string& name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

void ListView::Build(const FileRecord* list, int count, const ViewSettings& settings) {
  auto name = [&](int i) -> std::string_view {
    const FileRecord& r = list[i];
    return r.sLongName.empty() ? std::string_view(r.szName) : std::string_view(r.sLongName);
  };
  // A new filter or hidden setting alone leaves sorted_ as it is.
  if (list != sortedList_ || count != sortedCount_ || settings.order != sortedOrder_) {
    sortedList_ = list, sortedCount_ = count, sortedOrder_ = settings.order;
    sorted_.resize(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) sorted_[static_cast<size_t>(i)] = i;
    // Each order falls back on the natural name order, so that equal sizes, dates or types stand
    // as the names do; the largest and the newest come first.
    auto byName = [&](int a, int b) { return platform::NaturalLess(name(a), name(b)); };
    switch (settings.order) {
      case ListOrder::kName:  // the records' own order: their lists put them in name order
        break;
      case ListOrder::kSize:
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
          return list[a].lOldSize != list[b].lOldSize ? list[a].lOldSize > list[b].lOldSize : byName(a, b);
        });
        break;
      case ListOrder::kDate:
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
          return list[a].lModified != list[b].lModified ? list[a].lModified > list[b].lModified : byName(a, b);
        });
        break;
      case ListOrder::kType: {
        // The types are worked out once per record, not at each of the sort's many comparisons.
        std::vector<std::string> types(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) types[static_cast<size_t>(i)] = Extension(std::string(name(i)));
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
          const std::string &x = types[static_cast<size_t>(a)], &y = types[static_cast<size_t>(b)];
          return x != y ? platform::NaturalLess(x, y) : byName(a, b);
        });
        break;
      }
    }
  }
  rows.clear();
  named = matched = 0;
  std::vector<int> up, drives;
  for (int i : sorted_) {
    const FileRecord& r = list[i];
    std::string_view n = name(i);
    // ".." and the drives are set aside before the hidden and filter tests, so neither can remove
    // them or count them.
    if (settings.folders && n == "..") {
      up.push_back(i);
      continue;
    }
    if (settings.folders && DriveEntry(r)) {
      drives.push_back(i);
      continue;
    }
    if (HiddenName(std::string(n)) && !settings.hidden) continue;
    ++named;
    if (!FilterMatches(settings.filter, std::string(n))) continue;
    rows.push_back(i);
  }
  // Counted before ".." and the drives join. With "..", "art", "music" and "[C]" under the filter
  // "mu", named is 2 and matched is 1, but rows has 3 entries.
  matched = static_cast<int>(rows.size());
  rows.insert(rows.begin(), up.begin(), up.end());
  rows.insert(rows.end(), drives.begin(), drives.end());
}

int ListView::RowOf(int index) const {
  auto it = std::find(rows.begin(), rows.end(), index);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Marked records that the filter leaves out still count, as they stay marked. The sum has 64 bits
// because two sizes at the 32-bit limit already exceed it.
MarkTotal CountMarks(const FileRecord* list, int count) {
  MarkTotal total;
  for (int i = 0; i < count; ++i)
    if (list[i].cMark) {
      ++total.count;
      total.bytes += list[i].lOldSize;
    }
  return total;
}

int MarkMatching(FileRecord* list, const ListView& view, const std::string& pattern, bool mark) {
  int changed = 0;
  for (int i : view.rows) {
    FileRecord& r = list[i];
    // Records already in the wanted state are skipped, so the result counts only real changes.
    if (!FilterMatches(pattern, RecordFileName(r)) || (r.cMark != 0) == mark) continue;
    r.cMark = mark ? 1 : 0;
    ++changed;
  }
  return changed;
}

void MarkAll(FileRecord* list, const ListView& view) {
  for (int i : view.rows) list[i].cMark = 1;
}

// Records outside the view keep their marks, so under a filter only the shown part is turned over.
void InvertMarks(FileRecord* list, const ListView& view) {
  for (int i : view.rows) list[i].cMark = list[i].cMark ? 0 : 1;
}

}  // namespace velk
