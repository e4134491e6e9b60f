// An archive entry's stored data turned back into its file, over arbitrary bytes: the first byte
// chooses the type, the next three the old size, the rest is the stored data. Damaged data must be
// refused without reading or writing outside the buffers, and data that unpacks must stand for
// exactly the old size. The data is decoded twice, on the workers each time, and both must agree
// (one against many workers is checked by the archive tests with VELK_JOBS=1 and more).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/entry_data.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int16_t type = static_cast<int16_t>(data[0] % 6);
  int32_t oldSize = (data[1] << 16) | (data[2] << 8) | data[3];
  if (oldSize > (1 << 20)) oldSize &= 0xFFFFF;  // keep each run small
  velk::ByteBlock first, second;
  int16_t progress = 0, progress2 = 0;
  bool a = velk::UnpackStoredData(data + 4, size - 4, type, oldSize, &progress, first);
  bool b = velk::UnpackStoredData(data + 4, size - 4, type, oldSize, &progress2, second);
  if (a != b) std::abort();
  if (a) {
    if (first.size != static_cast<size_t>(oldSize) || second.size != first.size) std::abort();
    if (std::memcmp(first.data.get(), second.data.get(), first.size) != 0) std::abort();
  }
  return 0;
}
