// Creating archives: the empty 9-byte archive, and the create command (ALT-C).
#include <cstring>
#include <string>

#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

int CreateArchiveFile(const char* path) {
  int handle = CreateFile(path);
  if (handle < 0) {
    ErrorMessage(Format("Can't create %s.", path));
    return 1;
  }
  // The signature and the count 0, two zero bytes.
  std::string bytes = ArchiveSignature() + std::string(2, '\0');
  bool written = WriteBytes(handle, bytes.data(), bytes.size()) && SyncFile(handle);
  CloseFile(handle);
  if (!written) {
    DeleteFile(path);
    ErrorMessage(Format("Writing %s failed (is the disk full?).", path));
    return 1;
  }
  return 0;
}

}  // namespace velk
