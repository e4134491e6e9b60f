// The progress line of long command-line work (converting, adding, extracting, testing): one line
// on standard error, redrawn in place and cleared at the end, with the files done of the total, the
// current name, the bytes per second and the time left. Nothing is written unless standard error is
// a terminal, and nothing at all once SetProgressQuiet(true) was called (-q).
//
// Other output to the terminal must not land inside the line: whatever prints while a line is up
// calls HideProgressLine() before and ShowProgressLine() after.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::platform {

void SetProgressQuiet(bool quiet);
// True when a progress line would be shown (standard error a terminal, not quiet).
bool ProgressLineWanted();

// What the line says, as figures; ProgressText turns them into at most `width` columns.
struct ProgressFigures {
  size_t filesDone = 0;
  size_t filesTotal = 0;
  int64_t bytesDone = 0;
  int64_t bytesTotal = 0;
  double seconds = 0;  // since the work began
  std::string name;    // the file being worked on, as it came from outside
};
std::string ProgressText(const ProgressFigures& figures, size_t width);

class ProgressLine {
 public:
  // `files` and `bytes` are the whole work; an estimate that turns out low grows as work is done.
  ProgressLine(size_t files, int64_t bytes);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The next file begins; `bytes` of the work go with it (0 when not known).
  void Start(const std::string& name, int64_t bytes = 0);
  // That part of the current file is done (0 to 1): the line is drawn again at every sixteenth.
  void Partly(double fraction);
  // The current file is done; `bytes` of the work went with it.
  void Done(int64_t bytes);

  bool enabled() const { return enabled_; }

 private:
  friend void HideProgressLine();
  friend void ShowProgressLine();
  void Draw();
  void Erase();

  bool enabled_;
  bool drawn_ = false;
  int64_t finished_ = 0;     // the bytes of the files done
  int64_t current_ = 0;      // the bytes of the file being worked on
  int shownPart_ = 0;        // sixteenths of it the line showed last
  size_t width_ = 80;
  ProgressFigures figures_;
  std::chrono::steady_clock::time_point start_;
};

void HideProgressLine();
void ShowProgressLine();
// ProgressLine::Partly on the line that is up, if any.
void ProgressLinePartly(double fraction);

}  // namespace velk::platform
