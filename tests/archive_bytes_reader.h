// An archive read straight from its bytes, without the program's own reader: the judge of tests
// where several commands ran on one archive, or were killed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velktest {

struct ReadEntry {
  std::string name;    // up to the first NUL of the 12-byte field
  std::string stored;  // the stored data
  uint32_t oldSize = 0;
};

struct ReadArchive {
  bool valid = false;        // signature, count and every counted entry wholly inside the file
  std::vector<ReadEntry> entries;
  size_t trailing = 0;       // bytes after the last counted entry
  std::string problem;       // why it is not valid

  std::map<std::string, int> NameCounts() const {
    std::map<std::string, int> counts;
    for (const auto& e : entries) ++counts[e.name];
    return counts;
  }
  const ReadEntry* Find(const std::string& name) const {
    for (const auto& e : entries)
      if (e.name == name) return &e;
    return nullptr;
  }
};

inline ReadArchive ReadArchiveBytes(const std::string& bytes) {
  ReadArchive a;
  auto number = [&](size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v * 256 + static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  if (bytes.size() < 9 || bytes.compare(0, 7, "Velk1.1") != 0) {
    a.problem = "no signature";
    return a;
  }
  const uint32_t count = number(7, 2);
  if (count > 256) {
    a.problem = "count " + std::to_string(count);
    return a;
  }
  size_t at = 9;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 39 > bytes.size()) {
      a.problem = "entry " + std::to_string(i) + " header cut off";
      return a;
    }
    ReadEntry e;
    e.name = bytes.substr(at, 12);
    e.name.resize(e.name.find('\0') == std::string::npos ? 12 : e.name.find('\0'));
    const uint32_t stored = number(at + 12, 3);
    e.oldSize = number(at + 15, 3);
    at += 39;
    if (at + stored > bytes.size()) {
      a.problem = "entry " + std::to_string(i) + " data cut off";
      return a;
    }
    e.stored = bytes.substr(at, stored);
    at += stored;
    a.entries.push_back(std::move(e));
  }
  a.trailing = bytes.size() - at;
  a.valid = true;
  return a;
}

}  // namespace velktest
