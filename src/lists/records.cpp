#include "lists/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/natural_order.h"
#include "ui/layout.h"

namespace velk {
namespace {

std::string_view SortKey(const FileRecord& r) { return r.sLongName.empty() ? std::string_view(r.szName) : r.sLongName; }

}  // namespace

void SortFiles(FileRecord* list, int count) {
  if (count < 2) return;
  // A stable sort in natural order (platform/natural_order.h): equal names keep their order, the
  // same result as exchanging neighbours until none is out of order, in n log n steps for a folder
  // of thousands of names.
  std::stable_sort(list, list + count, [](const FileRecord& a, const FileRecord& b) {
    return platform::NaturalLess(SortKey(a), SortKey(b));
  });
}

void SprintfComma(char* out, int32_t value) {
  // Work in 64 bits so that the most negative value can be negated too.
  int64_t v = value;
  char* p = out;
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  int64_t millions = v / 1000000, thousands = (v % 1000000) / 1000, units = v % 1000;
  bool written = false;
  if (millions != 0) {
    p += std::sprintf(p, "%3lld,", static_cast<long long>(millions));
    written = true;
  } else {
    p += std::sprintf(p, "    ");
  }
  if (thousands != 0) {
    p += std::sprintf(p, written ? "%03lld," : "%3lld,", static_cast<long long>(thousands));
    written = true;
  } else {
    p += std::sprintf(p, written ? "000," : "    ");
  }
  if (units != 0)
    std::sprintf(p, written ? "%03lld" : "%3lld", static_cast<long long>(units));
  else
    std::sprintf(p, written ? "000" : "  0");
}

std::string SprintfComma(int32_t value) {
  char buffer[24];
  SprintfComma(buffer, value);
  return buffer;
}

int32_t ShownNewSize(const FileRecord& record) {
  return record.lNewSize > record.lOldSize ? record.lOldSize : record.lNewSize;
}

double EntrySaving(const FileRecord& record) {
  if (record.lOldSize <= 0) return 0.0;
  return 100.0 - (static_cast<double>(ShownNewSize(record)) / record.lOldSize) * 100.0;
}

void CreateListLine(char* out, int index, int mode) {
  const FileRecord& r = CurrentArchive[index];
  char oldText[24], newText[24];
  SprintfComma(oldText, r.lOldSize);
  SprintfComma(newText, ShownNewSize(r));
  double saving = EntrySaving(r);
  // Names and descriptions are at most 12 and 20 characters, so a line is at most 70 long.
  char line[160];
  if (mode == kMarkEntries)
    std::snprintf(line, sizeof line, "%c%12s    %s   %s(%5.1lf) %-20s", r.cMark ? 251 : ' ', r.szName, oldText,
                  newText, saving, r.szDescription);
  else
    std::snprintf(line, sizeof line, "%12s    %s   %s(%5.1lf) %-20s", r.szName, oldText, newText, saving,
                  r.szDescription);
  size_t length = std::strlen(line) < 79 ? std::strlen(line) : 79;
  std::memcpy(out, line, length);
  out[length] = 0;
}

}  // namespace velk
