#include "archive/format.h"
#include "archive/store.h"
#include "state/globals.h"

namespace velk {

int RefreshDirectory() {
  if (ReadArchiveInfo(szChosenArchiveFile) == 0) return 0;
  // The reader may have filled part of the table: none of it may be taken for the directory.
  iNumberOfArchiveFiles = 0;
  return 1;
}

}  // namespace velk
