#include "lists/names.h"

#include <cstring>

#include "platform/files.h"

namespace velk {
namespace {

// Backs a cut position off the middle of a UTF-8 sequence, so no half character is shown.
size_t CharacterBoundary(const std::string& s, size_t pos) {
  while (pos > 0 && pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

std::string LowerCase(const std::string& text) { return platform::AsciiLower(text); }

std::string ShortListName(const std::string& name) {
  std::string lower = LowerCase(name);
  if (lower.size() <= 12) return lower;
  std::string extension;
  size_t dot = lower.rfind('.');
  if (dot != std::string::npos && dot > 0 && lower.size() - dot >= 2 && lower.size() - dot <= 4)
    extension = lower.substr(dot);  // ".gif": kept, so the list still shows the type
  size_t keep = CharacterBoundary(lower, 12 - 1 - extension.size());
  std::string shortName = lower.substr(0, keep) + "~" + extension;
  while (shortName.size() < 12) shortName.insert(keep, 1, '~');  // a backed-off cut stays marked
  return shortName;
}

void SetRecordName(FileRecord& record, const std::string& onDisk) {
  std::string shown = onDisk.size() > 12 ? ShortListName(onDisk) : LowerCase(onDisk);
  std::memset(record.szName, 0, sizeof record.szName);
  std::memcpy(record.szName, shown.data(), shown.size() < 12 ? shown.size() : 12);
  record.sLongName = onDisk;
}

std::string RecordFileName(const FileRecord& record) {
  if (!record.sLongName.empty()) return record.sLongName;
  return record.szName;
}

}  // namespace velk
