// The add command (F6): files chosen from the current directory's list go into the current archive,
// under the archive's lock.
#include <algorithm>
#include <string>
#include <vector>

#include "archive/format.h"
#include "platform/files.h"
#include "archive/lock.h"
#include "archive/store.h"
#include "archive/temp_files.h"
#include "commands/archive_commands.h"
#include "lists/collect.h"
#include "lists/names.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/reporter.h"
#include "ui/notice.h"
#include "commands/progress_box.h"
#include "ui/screen.h"
#include "ui/status_lines.h"
#include "ui/text_cells.h"

namespace velk {
namespace {

// The adds' errors, kept for one box at the end; everything else goes on to the screen at once.
class GatheredErrors final : public Reporter {
 public:
  explicit GatheredErrors(Reporter& screen) : screen_(screen) {}
  void Error(const std::string& text) override { errors_.push_back(text); }
  void Info(const std::string& text, int wait) override { screen_.Info(text, wait); }
  void ProgressLine(const std::string& text) override { screen_.ProgressLine(text); }
  std::string ShownName(const std::string& name) const override { return screen_.ShownName(name); }
  bool ShowsProgress() const override { return screen_.ShowsProgress(); }
  ViewPacing Pacing() const override { return screen_.Pacing(); }
  bool HoldsForTheBell() const override { return screen_.HoldsForTheBell(); }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  Reporter& screen_;
  std::vector<std::string> errors_;
};

// One error as it always was; several in one box that lists them (as many as its rows hold, then
// how many more), waiting for one key.
void ShowErrors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  if (errors.size() == 1) {
    ErrorMessage(errors[0]);
    return;
  }
  constexpr int kTop = 5;
  constexpr size_t kRows = 12;  // names listed at most
  const size_t shown = std::min(errors.size(), kRows);
  const int more = errors.size() > shown ? 1 : 0;
  const int bottom = kTop + 2 + static_cast<int>(shown) + more;
  NoteErrorShown();
  Bell();
  WipeScreen();
  DrawBox(12, kTop, 2, bottom, 79, "ERROR!");
  Display(kTop + 1, 4, Format("%d files were not added:", static_cast<int>(errors.size())), 14, 0);
  for (size_t i = 0; i < shown; ++i) DisplayLine(kTop + 2 + static_cast<int>(i), 4, FitText(errors[i], 74), 14);
  if (more) Display(bottom - 1, 4, Format("... and %d more", static_cast<int>(errors.size() - shown)), 14, 0);
  Display(bottom + 2, -1, iMouse ? "Hit any key or click the mouse to continue." : "Hit any key to continue.", 15, 1);
  iScreen = -1;
  WaitForKeyOrClick();
  WipeScreen();
}

}  // namespace

void AddCommand(int moveMode) {
  ScreenProgress progress;  // the coders' progress row on the screen
  if (!ArchiveChosen()) return;
  if (GetFiles(kMarkFiles) == 27) return;
  // The archive is locked once the files are chosen, for all of them; each file is checked against
  // the directory as it is on the disk: read now, and again after every file added.
  ArchiveLock lock;
  if (lock.Acquire(szChosenArchiveFile, ArchiveLock::Mode::kExclusive) == ArchiveLock::Result::kCantOpen)
    CantOpen(szChosenArchiveFile);
  int added = 0;
  GatheredErrors gathered(CurrentReporter());
  if (lock.held() && RefreshDirectory() == 0) {
    ReporterOverride into(gathered);
    for (int i = 0; i < iNumberOfGraphicFiles; ++i) {
      if (!GraphicFiles[i].cMark) continue;
      // The file goes in under its name as it is on the disk, whatever the list shows.
      const std::string listed = RecordFileName(GraphicFiles[i]);
      const std::string onDisk = platform::ResolvePath(listed);
      const std::string name = onDisk.substr(onDisk.rfind('/') == std::string::npos ? 0 : onDisk.rfind('/') + 1);
      bool present = false;
      for (int j = 0; j < iNumberOfArchiveFiles && !present; ++j) present = name == EntryName(CurrentArchive[j]);
      if (present)
        ErrorMessage(Format("%s is already in the archive.", ShownName(name.c_str()).c_str()));
      else if (AppendFile(listed.c_str(), name.c_str(), moveMode) == 0)
        ++added;
    }
  }
  ShowErrors(gathered.errors());
  WipeScreen();
  ShowDiskFree();
  if (added) ShowNotice(CountOf(added, "file") + " added to " + BaseName(szChosenArchiveFile) + ".");
}

}  // namespace velk
