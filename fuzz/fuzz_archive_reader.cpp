// The archive directory reader over arbitrary bytes: it must never read outside the input or
// overflow the 256-record table, whatever the count and sizes say.
#include <cstddef>
#include <cstdint>

#include "archive/format.h"
#include "state/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velk::FileRecord records[velk::kMaxListEntries];
  int16_t count = 0;
  velk::ParseDirectory(data, size, records, &count);
  return 0;
}
