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
#include "graphics/job.h"
#include "graphics/show.h"
#include "kit/codec_table.h"
#include "lists/contents.h"
#include "platform/files.h"
#include "platform/temp_registry.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "commands/progress_box.h"
#include "ui/screen.h"
#include "ui/status_lines.h"

namespace velk {
namespace {

// The run's reporter, with the temporary copy's name put back to the entry's in what it is told:
// a message about the picture names the entry the user chose, not a file they never saw.
class EntryNamedReporter final : public Reporter {
 public:
  EntryNamedReporter(Reporter& to, std::string copy, std::string entry)
      : to_(to), copy_(std::move(copy)), entry_(std::move(entry)) {}
  void Error(const std::string& text) override { to_.Error(Named(text)); }
  void Info(const std::string& text, int wait) override { to_.Info(Named(text), wait); }
  void ProgressLine(const std::string& text) override { to_.ProgressLine(text); }
  std::string ShownName(const std::string& name) const override { return to_.ShownName(name); }
  bool ShowsProgress() const override { return to_.ShowsProgress(); }
  ViewPacing Pacing() const override { return to_.Pacing(); }
  bool HoldsForTheBell() const override { return to_.HoldsForTheBell(); }

 private:
  std::string Named(std::string text) const {
    for (size_t at = 0; (at = text.find(copy_, at)) != std::string::npos; at += entry_.size())
      text.replace(at, copy_.size(), entry_);
    return text;
  }
  Reporter& to_;
  const std::string copy_, entry_;
};

}  // namespace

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
    EntryNamedReporter named(CurrentReporter(), copy, ShownName(CurrentArchive[i].szName));
    PictureJob job(named);
    job.info = ImageInfo;
    ShowFile(job, copy.c_str(), "", 100.0);
    ImageInfo = job.info;
    DeleteFile(copy.c_str());
    platform::UnregisterTemp(slot);
  }
  WipeScreen();
  ShowDiskFree();
}

}  // namespace velk
