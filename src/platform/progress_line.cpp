/*
 * Keeps a status line on standard error up to date while files are worked on. Start, Partly and
 * Done change the figures, Draw has ProgressText fit them to the width and rewrites the line in
 * place, and Erase clears it. The one enabled line registers itself in gActive, through which the
 * free functions reach it without holding the object.
 */
#include "platform/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/cp437.h"

namespace velk::platform {
namespace {

bool gQuiet = false;
ProgressLine* gActive = nullptr;  // one line at a time

// Counts every byte that does not continue a UTF-8 character, taking one column for each
// character.
size_t Columns(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `columns` characters of a UTF-8 text.
std::string FirstColumns(const std::string& utf8, size_t columns) {
  size_t n = 0, i = 0;
  for (; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the next character, so a multi-byte character is never cut in
      // half.
      if (n == columns) break;
      ++n;
    }
  }
  return utf8.substr(0, i);
}

std::string Rate(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1e6)
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
  else if (bytesPerSecond >= 1e3)
    std::snprintf(text, sizeof text, "%.0f KB/s", bytesPerSecond / 1e3);
  else
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  return text;
}

// Rounds to whole seconds: 75.6 gives 1:16, and 3725 gives 1:02:05.
std::string Duration(double seconds) {
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

void WriteErr(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void SetProgressQuiet(bool quiet) { gQuiet = quiet; }

bool ProgressLineWanted() { return !gQuiet && isatty(STDERR_FILENO); }

std::string ProgressText(const ProgressFigures& f, size_t width) {
  char count[48];
  std::snprintf(count, sizeof count, "%zu/%zu ", f.filesDone, f.filesTotal);
  std::string tail;
  // A rate needs a little time and some bytes behind it to mean anything.
  if (f.seconds >= 0.2 && f.bytesDone > 0) {
    double rate = f.bytesDone / f.seconds;
    tail = "  " + Rate(rate);
    // With 3 MB of 9 MB done in 2 seconds the rate is 1.5 MB/s, and the remaining 6 MB give "0:04
    // left".
    if (f.bytesTotal > f.bytesDone) tail += "  " + Duration((f.bytesTotal - f.bytesDone) / rate) + " left";
  }
  std::string head = count;
  // The name gives way first, shortened with a '~'; then the tail.
  std::string name = TerminalText(f.name);
  for (char& c : name)
    if (c == '\n' || c == '\t') c = ' ';
  size_t fixed = Columns(head) + Columns(tail);
  if (fixed + Columns(name) > width) {
    // Without room for one character and the '~' the whole text is cut instead. This also keeps
    // the unsigned subtraction below from wrapping: at width 40 with 26 fixed columns, a long name
    // keeps 13 characters plus the '~'.
    if (fixed + 2 > width) return FirstColumns(head + name + tail, width);
    name = FirstColumns(name, width - fixed - 1) + "~";
  }
  return head + name + tail;
}

ProgressLine::ProgressLine(size_t files, int64_t bytes)
    : enabled_(gActive == nullptr && ProgressLineWanted()), start_(std::chrono::steady_clock::now()) {
  figures_.filesTotal = files;
  figures_.bytesTotal = bytes;
  // A line made while another is up stays disabled: it keeps its figures but never draws or takes
  // over gActive.
  if (!enabled_) return;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width_ = size.ws_col;
  gActive = this;
}

ProgressLine::~ProgressLine() {
  // A disabled line must not clear gActive, which may point to another line.
  if (!enabled_) return;
  Erase();
  gActive = nullptr;
}

void ProgressLine::Start(const std::string& name, int64_t bytes) {
  figures_.name = name;
  current_ = bytes;
  shownPart_ = 0;
  // With 10 of 10 files done, starting one more raises the total to 11.
  if (figures_.filesDone >= figures_.filesTotal) figures_.filesTotal = figures_.filesDone + 1;
  Draw();
}

void ProgressLine::Partly(double fraction) {
  if (!enabled_ || current_ <= 0) return;
  fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  int part = static_cast<int>(fraction * 16);
  // Redraws only when a higher sixteenth is reached, so frequent calls cost little and a smaller
  // fraction is ignored.
  if (part <= shownPart_) return;
  shownPart_ = part;
  figures_.bytesDone = finished_ + static_cast<int64_t>(fraction * static_cast<double>(current_));
  Draw();
}

void ProgressLine::Done(int64_t bytes) {
  ++figures_.filesDone;
  // Adds to the finished bytes, not to bytesDone, which may already hold part of this file from
  // Partly.
  finished_ += bytes;
  figures_.bytesDone = finished_;
  if (figures_.bytesTotal < figures_.bytesDone) figures_.bytesTotal = figures_.bytesDone;
  Draw();
}

void ProgressLine::Draw() {
  if (!enabled_ || (figures_.name.empty() && figures_.filesDone == 0)) return;  // nothing begun yet
  figures_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // One column is kept free, so the cursor never wraps to a line below.
  std::string bytes = "\r";
  bytes += ProgressText(figures_, width_ > 1 ? width_ - 1 : 1);
  // Clears what a longer earlier line left to the right.
  bytes += "\033[K";
  WriteErr(bytes);
  drawn_ = true;
}

void ProgressLine::Erase() {
  if (!drawn_) return;
  WriteErr("\r\033[K");
  drawn_ = false;
}

void HideProgressLine() {
  if (!gActive) return;
  std::fflush(stdout);
  gActive->Erase();
}

void ShowProgressLine() {
  if (!gActive) return;
  // Text still buffered for standard output has to reach the terminal first, or it would land
  // inside the redrawn line.
  std::fflush(stdout);
  gActive->Draw();
}

void ProgressLinePartly(double fraction) {
  if (gActive) gActive->Partly(fraction);
}

}  // namespace velk::platform
