// Extracting entries of the current archive into the current directory: ExtractFileFromArchive for
// one entry, and the extract command (F7) around it.
//
// Entry names and sizes come from whoever made the archive. A name that is not a plain file name
// is refused, so nothing is written outside the current directory; the entry is unpacked and its
// size checked before anything is written, and the file takes its own name only when complete, so
// a damaged entry never leaves a file (or destroys an existing one) under that name.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/commands.h"
#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "graphics/filetypes.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

bool PlainFileName(const char* name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

int ExtractEntryAs(int index, const char* target) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  const FileRecord entry = CurrentArchive[index];
  const std::string archive = szChosenArchiveFile;
  const std::string shown = ShownName(entry.szName);
  if (!PlainFileName(entry.szName)) {
    ErrorMessage(Format("The archive entry \"%s\" is not a plain file name; it was not extracted.", shown.c_str()));
    return 1;
  }
  const std::string damaged = Format("%s is damaged in the archive; it was not extracted.", shown.c_str());
  if (entry.lNewSize < 0 || entry.lOldSize < 0 || entry.lNewSize > kMaxStoredSize) {
    ErrorMessage(damaged);
    return 1;
  }

  // The stored data, at most 16 MB, is read at once; data that ends early is damage.
  int handle = OpenRead(archive.c_str());
  if (handle < 0) {
    CantOpen(archive);
    return 1;
  }
  static ByteBlock stored, file;  // kept from entry to entry
  stored.Allocate(static_cast<size_t>(entry.lNewSize));
  bool complete = SeekTo(handle, entry.lOffset) == entry.lOffset &&
                  ReadBytes(handle, stored.data.get(), stored.size) == static_cast<long>(stored.size);
  CloseFile(handle);
  if (!complete) {
    ErrorMessage(damaged);
    return 1;
  }

  char extension[8];
  GetFileExt(extension, entry.szName);
  int16_t type = GetFileType(extension);
  int16_t progress = static_cast<int16_t>(30 - entry.lOldSize / uiBuffSize[type]);
  // The command-line modes show no progress row, so there the chunks are decoded side by side.
  if (!UnpackStoredData(stored.data.get(), stored.size, type, entry.lOldSize, &progress, file, !CurrentReporter().ShowsProgress())) {
    ErrorMessage(damaged);
    return 1;
  }

  // The file is written under a temporary name that szTempConv holds, so a break removes it, and
  // only the complete file takes the entry's name: an existing file of that name is replaced in
  // one step, never left half-written.
  TempFile temp(TempNameIn(""));
  int out = CreateFile(temp.c_str());
  if (out < 0) {
    temp.Release();
    ErrorMessage("Can't create a temporary file in the current directory.");
    return 1;
  }
  SetTempConv(temp.path());
  bool written = WriteBytes(out, file.data.get(), file.size);
  CloseFile(out);
  if (!written || !RenameFile(temp.c_str(), target)) {
    temp.Reset("");
    SetTempConv("");
    ErrorMessage(written ? Format("Can't write %s; it was not extracted.", ShownName(target).c_str())
                         : Format("Writing %s failed (is the disk full?); it was not extracted.", shown.c_str()));
    return 1;
  }
  temp.Release();  // the name is gone now; forget it rather than delete by it
  SetTempConv("");
  return 0;
}

int ExtractFileFromArchive(int index) {
  if (index < 0 || index >= iNumberOfArchiveFiles) return 1;
  return ExtractEntryAs(index, CurrentArchive[index].szName);
}

void ExtractCommand() {
  if (szChosenArchiveFile[0] == 0) {
    ErrorMessage("You haven't chosen an archive file yet.");
    return;
  }
  if (RefreshDirectory() != 0) return;
  if (ListArchive(32, std::string("EXTRACT FILES FROM ") + szChosenArchiveFile) == 27) return;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    if (!CurrentArchive[i].cMark) continue;
    InfoMessage(Format("Extracting %s from %s...", ShownName(CurrentArchive[i].szName).c_str(), szChosenArchiveFile),
                0);
    ExtractFileFromArchive(i);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
