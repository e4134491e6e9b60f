// Viewing files from the current archive (F8): each marked entry is extracted, shown and deleted.
//
// An entry is extracted for viewing under a temporary name with the entry's extension (the viewer
// goes by the extension), so a file of the entry's own name in the current directory is never
// touched.
#include <string>

#include "commands/archive_commands.h"
#include "archive/entry_data.h"
#include "archive/format.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "graphics/show.h"
#include "kit/codec_table.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "platform/temp_registry.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "commands/progress_box.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {

void ViewFromArchiveCommand() {
  ScreenProgress progress;  // the coders' progress row on the screen
  if (!ArchiveChosen()) return;
  if (RefreshDirectory() != 0) return;
  if (ListArchive(kMarkEntries, std::string("VIEW FILES FROM ") + szChosenArchiveFile) == 27) return;
  for (int i = 0; i < iNumberOfArchiveFiles; ++i) {
    if (!CurrentArchive[i].cMark) continue;
    const std::string name = EntryName(CurrentArchive[i]);
    InfoMessage(Format("Extracting %s ...", ShownName(name.c_str()).c_str()), 0);
    // The copy is named with the extension of the entry's type, so it is read as the entry is.
    const kit::Codec* codec = kit::FindCodec(EntryType(CurrentArchive[i]));
    const std::string copy = TempNameIn("", codec ? std::string(".") + codec->extension : std::string());
    // Each entry is extracted under the archive's lock, and shown once the lock is let go.
    if (ExtractEntryAs(i, copy.c_str()) != 0) continue;
    const int slot = platform::RegisterTemp(copy.c_str());  // a break while it is shown removes it
    ShowFile(copy.c_str(), "", 100.0);
    DeleteFile(copy.c_str());
    platform::UnregisterTemp(slot);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
