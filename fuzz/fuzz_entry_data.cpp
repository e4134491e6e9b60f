// An archive entry's stored data turned back into its file, over arbitrary bytes: the first byte
// chooses the type, the next three the old size, the rest is the stored data. Damaged data must be
// refused without reading or writing outside the buffers, and data that unpacks must stand for
// exactly the old size. The data is decoded twice, on the workers each time, and both must agree
// (one against many workers is checked by the archive tests with VELK_JOBS=1 and more); and once
// more as -x decodes it, from a file in pieces (UnpackInPieces), which must refuse and make
// exactly what the whole-entry decoder does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "archive/entry_data.h"
#include "compress/byte_streams.h"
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
  static const int stored = memfd_create("fuzz-entry", MFD_CLOEXEC);
  if (stored < 0 || ftruncate(stored, 0) != 0) return 0;
  if (size > 4 && pwrite(stored, data + 4, size - 4, 0) != static_cast<ssize_t>(size - 4)) return 0;
  velk::StoredSpan span;
  span.archive = stored;
  span.storedSize = size - 4;
  span.type = type;
  span.oldSize = static_cast<size_t>(oldSize);
  std::vector<uint8_t> made;
  velk::VectorSink out(made);
  velk::EntryBuffers pieces;
  int16_t progress3 = 0;
  const velk::UnpackResult c = velk::UnpackInPieces(span, &progress3, pieces, out);
  if ((c == velk::UnpackResult::kOk) != a) std::abort();
  if (a && (made.size() != first.size || (!made.empty() && std::memcmp(made.data(), first.data.get(), made.size()) != 0)))
    std::abort();
  return 0;
}
