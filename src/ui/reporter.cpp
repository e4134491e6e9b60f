#include "ui/reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/progress_line.h"
#include "platform/terminal_io.h"
#include "state/globals.h"
#include "ui/fit_text.h"
#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui/text_cells.h"

namespace velk {
namespace {

// The widest text that, centred, stays inside the message box's frame (columns 3 to 78).
constexpr size_t kBoxText = 74;

// A longer text (a long path) loses its middle, at word or path boundaries: its beginning and its
// end, where the problem is named, stay readable and the frame stays whole.
std::string FitBox(const std::string& text) { return FitText(text, kBoxText); }

ScreenReporter gScreenReporter;
ConsoleReporter gListingReporter(ViewPacing::kAskEach);
ConsoleReporter gViewingReporter(ViewPacing::kAskEach);
ConsoleReporter gSlideReporter(ViewPacing::kTimed);
Reporter* gReporter = &gScreenReporter;

}  // namespace

void ScreenReporter::Error(const std::string& message) {
  NoteErrorShown();
  Bell();
  // A line feed at the end moved the console's cursor without a mark; in a box it would show as a
  // glyph, so the box gets the text without it.
  std::string text = message;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  WipeScreen();
  DrawBox(12, 7, 2, 9, 79, "ERROR!");
  DisplayCentred(8, FitBox(text), 14);
  Display(11, -1, iMouse ? "Hit any key or click the mouse to continue." : "Hit any key to continue.",
          15, 1);
  iScreen = -1;
  WaitForKeyOrClick();
  WipeScreen();
}

void ScreenReporter::Info(const std::string& text, int wait) {
  WipeScreen();
  DrawBox(10, 7, 2, 9, 79, "INFORMATION");
  DisplayCentred(8, FitBox(text), 14);
  platform::GetConsole().Present();  // the box shows while the caller works
  if (wait) {
    platform::GetConsole().Delay(2000);
    WipeScreen();
  }
}

void ScreenReporter::ProgressLine(const std::string& text) {
  // Standard output of the interactive run is the text screen; the console's text mode turned the
  // line feed into a carriage return and a line feed.
  TeletypeWrite(text + "\r\n");
  platform::GetConsole().Present();
}

// Output of the console reporter never lands inside the progress line of long work.
void ConsoleReporter::Error(const std::string& text) {
  NoteErrorShown();  // the run's exit code says whether any was
  platform::HideProgressLine();
  if (errorLines_) {
    std::fflush(stdout);
    bool named = subject_.empty() || text.find(subject_) != std::string::npos;
    std::string line = platform::TerminalText((named ? "" : subject_ + ": ") + text);
    for (char& c : line)
      if (c == '\n' || c == '\t') c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "velk: %s\n", line.c_str());
  } else {
    Bell();
    platform::ClearTerminal();
    std::fflush(stdout);
    std::fputs("Error detected(details in velk.log)\n", stderr);
  }
  // A link planted under the log's name in a shared directory is not written through.
  int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (FILE* log = fd >= 0 ? fdopen(fd, "a") : nullptr) {
    std::fprintf(log, "%s\n", platform::TerminalText(text).c_str());
    std::fclose(log);
  } else {
    if (fd >= 0) close(fd);
    // The details were promised in the log; where it cannot be written they would be lost.
    if (!errorLines_) std::fprintf(stderr, "velk: %s (%s cannot be written)\n",
                                   platform::TerminalText(text).c_str(), kLogName);
  }
  platform::ShowProgressLine();
}

void ConsoleReporter::Info(const std::string& text, int) {
  platform::HideProgressLine();
  std::printf("%s\n", platform::TerminalText(text).c_str());
  std::fflush(stdout);
  platform::ShowProgressLine();
}

void ConsoleReporter::ProgressLine(const std::string& text) {
  platform::HideProgressLine();
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
  platform::ShowProgressLine();
}

// A name on the console: UTF-8 as it is (café.gif, not its bytes' glyphs), and always one piece of
// one line.
std::string ConsoleReporter::ShownName(const std::string& name) const { return platform::OneLineText(name); }

void RecordingReporter::Add(Kind kind, std::string text, int wait) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({kind, std::move(text), wait});
}

void RecordingReporter::MakeRoomForOneMore() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.reserve(entries_.size() + 1);
}

void RecordingReporter::Replay(Reporter& to) {
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries.swap(entries_);
  }
  for (const Entry& e : entries) {
    switch (e.kind) {
      case Kind::kError: to.Error(e.text); break;
      case Kind::kInfo: to.Info(e.text, e.wait); break;
      case Kind::kProgress: to.ProgressLine(e.text); break;
    }
  }
}

std::vector<std::string> RecordingReporter::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const Entry& e : entries_) texts.push_back(e.text);
  return texts;
}

void SetRunMode(int16_t screenType) {
  // A mode that reports errors as lines says so after choosing its run mode.
  for (ConsoleReporter* r : {&gListingReporter, &gViewingReporter, &gSlideReporter}) r->SetErrorNotes();
  switch (screenType) {
    case 0: gReporter = &gScreenReporter; break;
    case 2: gReporter = &gViewingReporter; break;
    case 3: gReporter = &gSlideReporter; break;
    default: gReporter = &gListingReporter; break;
  }
}

namespace {

// The run's reporter belongs to the thread that owns the console, the one that started the program
// (static objects are made on it). A helper thread that reported through it would mix its messages
// into another piece of work's, or race with an override: such a call is a fault of the program,
// which ends at once, saying where.
const std::thread::id gMainThread = std::this_thread::get_id();

void OnMainThreadOnly(const char* what) {
  if (std::this_thread::get_id() == gMainThread) return;
  std::fprintf(stderr, "velk: %s was called on a helper thread\n", what);
  std::abort();
}

}  // namespace

Reporter& CurrentReporter() {
  OnMainThreadOnly("CurrentReporter");
  return *gReporter;
}

ReporterOverride::ReporterOverride(Reporter& to) : previous_(gReporter) {
  OnMainThreadOnly("ReporterOverride");
  gReporter = &to;
}
ReporterOverride::~ReporterOverride() { gReporter = previous_; }

void ReportErrorsAsLines(const std::string& subject) {
  for (ConsoleReporter* r : {&gListingReporter, &gViewingReporter, &gSlideReporter}) r->SetErrorLines(subject);
}

}  // namespace velk
