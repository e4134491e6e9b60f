// Creating archives: the empty 9-byte archive. The create command (ALT-C) is in commands/.
#include <cerrno>
#include <cstring>
#include <string>

#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "state/globals.h"
#include "ui/messages.h"

namespace velk {

namespace {

enum class Made { kMade, kExists, kFailed };

// The 9 bytes are written and synced before the file takes its name, so nobody ever sees an empty
// or half-written archive, and an archive made meanwhile by another command is never replaced.
Made MakeEmptyArchive(const char* path) {
  platform::NewFile file;
  // The archive takes exactly the name given (Pics.vlk is made beside a pics.vlk).
  if (!file.Begin(platform::ResolveNewPath(path))) {
    ErrorMessage(Format("Can't create %s.", path));
    return Made::kFailed;
  }
  // The signature and the count 0, two zero bytes.
  std::string bytes = ArchiveSignature() + std::string(2, '\0');
  if (!WriteBytes(file.fd(), bytes.data(), bytes.size())) {
    file.Discard();
    ErrorMessage(Format("Writing %s failed (is the disk full?).", path));
    return Made::kFailed;
  }
  if (!file.Commit(platform::NewFile::Replace::kNo)) {
    if (errno == EEXIST) return Made::kExists;
    ErrorMessage(Format("Can't create %s.", path));
    return Made::kFailed;
  }
  return Made::kMade;
}

}  // namespace

int CreateArchiveFile(const char* path) {
  switch (MakeEmptyArchive(path)) {
    case Made::kMade: return 0;
    case Made::kExists: ErrorMessage(Format("%s already exists.", path)); return 1;
    default: return 1;
  }
}

int EnsureArchiveFile(const char* path) { return MakeEmptyArchive(path) == Made::kFailed ? 1 : 0; }

}  // namespace velk
