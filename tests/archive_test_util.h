// Building archive files byte by byte for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velktest {

struct TestEntry {
  std::string name;         // at most 12 bytes
  std::string stored;       // the stored data (a chunk stream, or anything for directory tests)
  int32_t oldSize = -1;     // -1: the size of `stored`
  std::string description;  // at most 20 bytes
};

inline std::string Be(uint32_t value, int width) {
  std::string s;
  for (int i = width - 1; i >= 0; --i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

inline std::string EntryHeader(const TestEntry& e) {
  std::string name = e.name.substr(0, 12);
  name.resize(12, '\0');
  std::string description = e.description.substr(0, 20);
  description.resize(20, '\0');
  int32_t old = e.oldSize < 0 ? static_cast<int32_t>(e.stored.size()) : e.oldSize;
  return name + Be(static_cast<uint32_t>(e.stored.size()), 3) + Be(static_cast<uint32_t>(old), 3) +
         std::string(1, '\0') + description;
}

// "Velk1.1", the count, then each entry header and its data.
inline std::string MakeArchive(const std::vector<TestEntry>& entries, const std::string& signature = "Velk1.1",
                               int count = -1) {
  std::string bytes = signature + Be(static_cast<uint32_t>(count < 0 ? entries.size() : count), 2);
  for (const auto& e : entries) bytes += EntryHeader(e) + e.stored;
  return bytes;
}

}  // namespace velktest
