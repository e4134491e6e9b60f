// The archive directory reader over arbitrary bytes, in both formats: it must never read outside
// the input, make more records than the input has headers, or trust a count, size, name length or
// offset it reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/format.h"
#include "state/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<velk::FileRecord> records(velk::kMaxListEntries);
  int32_t count = 0;
  velk::ParseDirectory(data, size, records, &count);
  if (static_cast<size_t>(count) > records.size()) __builtin_trap();
  return 0;
}
