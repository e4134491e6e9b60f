// How a run talks to its user, chosen once when the run mode is known: message boxes on the text
// screen (the interactive run), or lines on the console with errors in the log "velk.log" (the
// command-line modes), or a record of both kept for replaying later (work done off the main path,
// such as one conversion of several running side by side). The layers below the shell ask the
// reporter instead of testing the run mode.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace velk {

// How a picture being viewed is paced.
enum class ViewPacing {
  kOnScreen,  // over the interactive screen: a key or click before and after, the screen kept
  kAskEach,   // one after another: a key before each, ESC ends
  kTimed,     // a slide show: no prompt, each stands five seconds
};

class Reporter {
 public:
  virtual ~Reporter() = default;
  // An error: a box waiting for a key, or the log (with a note on the console).
  virtual void Error(const std::string& text) = 0;
  // A notice; `wait` keeps a box on the screen for two seconds.
  virtual void Info(const std::string& text, int wait) = 0;
  // A line of progress ("Percent done: 40"), without its line ending.
  virtual void ProgressLine(const std::string& text) = 0;
  // A name as this output shows it: the screen draws every byte as its glyph, a console gets
  // control bytes escaped.
  virtual std::string ShownName(const std::string& name) const = 0;
  // True where a progress row is drawn (work that draws it must keep to one thread).
  virtual bool ShowsProgress() const = 0;
  virtual ViewPacing Pacing() const = 0;
  // True where the bell's tone holds the program a moment (the screen); a command-line batch goes
  // straight on, the terminal playing the bell by itself.
  virtual bool HoldsForTheBell() const = 0;
};

// The interactive screen's reporter.
class ScreenReporter final : public Reporter {
 public:
  void Error(const std::string& text) override;
  void Info(const std::string& text, int wait) override;
  void ProgressLine(const std::string& text) override;
  std::string ShownName(const std::string& name) const override { return name; }
  bool ShowsProgress() const override { return true; }
  ViewPacing Pacing() const override { return ViewPacing::kOnScreen; }
  bool HoldsForTheBell() const override { return true; }
};

// The command-line modes' reporter: notices on standard output, errors into velk.log in the
// current directory with a note on standard error.
class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(ViewPacing pacing) : pacing_(pacing) {}
  // Errors as one line "velk: SUBJECT: problem" on standard error instead of the note, without the
  // bell and its pause; SUBJECT is left out where the text names it already. The log is as before.
  void SetErrorLines(const std::string& subject) {
    errorLines_ = true;
    subject_ = subject;
  }
  // Back to the note "Error detected(details in velk.log)" for each error.
  void SetErrorNotes() {
    errorLines_ = false;
    subject_.clear();
  }
  void Error(const std::string& text) override;
  void Info(const std::string& text, int wait) override;
  void ProgressLine(const std::string& text) override;
  std::string ShownName(const std::string& name) const override;
  bool ShowsProgress() const override { return false; }
  ViewPacing Pacing() const override { return pacing_; }
  bool HoldsForTheBell() const override { return false; }

 private:
  ViewPacing pacing_;
  bool errorLines_ = false;
  std::string subject_;
};

// Keeps what it is told, in order, for Replay on the thread that owns the real output. It answers
// as `shape` does (names, pacing), so the record reads as that reporter's output would. Safe to
// use from one thread while another replays an earlier record.
class RecordingReporter final : public Reporter {
 public:
  explicit RecordingReporter(const Reporter& shape) : shape_(shape) {}
  void Error(const std::string& text) override { Add(Kind::kError, text, 0); }
  void Info(const std::string& text, int wait) override { Add(Kind::kInfo, text, wait); }
  void ProgressLine(const std::string& text) override { Add(Kind::kProgress, text, 0); }
  std::string ShownName(const std::string& name) const override { return shape_.ShownName(name); }
  bool ShowsProgress() const override { return false; }
  ViewPacing Pacing() const override { return shape_.Pacing(); }
  bool HoldsForTheBell() const override { return shape_.HoldsForTheBell(); }

  // Room for one more message, and that message taken without a copy: a thread that has run out
  // of memory can still record the text made for that case while there was some.
  void MakeRoomForOneMore();
  void ErrorWithoutCopy(std::string&& text) { Add(Kind::kError, std::move(text), 0); }

  // Tells `to` everything recorded, in order, and forgets it.
  void Replay(Reporter& to);
  // The texts recorded so far, for tests.
  std::vector<std::string> Texts() const;

 private:
  enum class Kind { kError, kInfo, kProgress };
  struct Entry {
    Kind kind;
    std::string text;
    int wait;
  };
  void Add(Kind kind, std::string text, int wait);

  const Reporter& shape_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Sets the run mode (0 interactive, 1 listing/conversion, 2 viewing, 3 slide show) by choosing
// the reporter that goes with it: the one place that maps the mode to behaviour; the layers ask
// the reporter, never the mode.
void SetRunMode(int16_t screenType);

// The reporter of the run (the screen's until a run mode is set). On the main thread only (the
// one that owns the console): called on another, it ends the program with a message, a fault of
// the program. Helper threads report to a reporter handed to them (a RecordingReporter).
Reporter& CurrentReporter();

// While one lives, the run's messages go to `to` instead: the thread that owns the output keeps
// the messages of one piece of work for later. Made on the main thread only, as above.
class ReporterOverride {
 public:
  explicit ReporterOverride(Reporter& to);
  ~ReporterOverride();
  ReporterOverride(const ReporterOverride&) = delete;
  ReporterOverride& operator=(const ReporterOverride&) = delete;

 private:
  Reporter* previous_;
};

// The command-line modes report each error as one line naming the file (see
// ConsoleReporter::SetErrorLines), from this call until the next SetRunMode; `subject` is the
// archive or picture the run works on ("" where each message names its file).
void ReportErrorsAsLines(const std::string& subject);

}  // namespace velk
