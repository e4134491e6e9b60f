/*
 * Renders the cells of the text screen as bytes or UTF-8, holds the one installed console, and
 * plays scripted input for tests. Screen dumps are built cell by cell through CellText, which
 * finds wide characters by number in the buffer's table. The console lives in one static slot,
 * filled with a headless one on first use. The headless key and mouse scripts share an idle count
 * that ends polling loops once both are empty.
 */
#include "platform/console.h"

#include "platform/cp437.h"

namespace velk::platform {
namespace {
std::unique_ptr<Console>& Slot() {
  static std::unique_ptr<Console> console;
  return console;
}
}  // namespace

std::string CellBuffer::RowText(int row) const {
  std::string s;
  for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(At(row, c).ch);
  return s;
}

std::string CellBuffer::CellText(int row, int column) const {
  const Cell& cell = At(row, column);
  // A tail whose lead was overwritten shows a space, so the row keeps its width; behind an intact
  // lead it adds nothing, as that text covers both columns.
  if (cell.wide == kWideTail) return column > 1 && WideLead(row, column - 1) ? std::string() : std::string(" ");
  if (cell.wide != 0) return WideText(cell.wide);
  return Cp437ToUtf8(cell.ch);
}

std::string CellBuffer::RowUtf8(int row) const {
  std::string s;
  for (int c = 1; c <= kColumns; ++c) s += CellText(row, c);
  return s;
}

std::string CellBuffer::ToText() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) s += RowUtf8(r) + '\n';
  return s;
}

// Numbers are the index plus one, which leaves 0 for none; the limit of 60000 keeps them below
// kWideTail (65535).
uint16_t CellBuffer::WideNumber(const std::string& text) {
  for (size_t i = 0; i < wideTexts_.size(); ++i)
    if (wideTexts_[i] == text) return static_cast<uint16_t>(i + 1);
  // The distinct characters of what a screen shows are few; a table grown this large holds texts
  // of screens long gone, and starting it again would let a cell still shown change its text.
  if (wideTexts_.size() >= 60000) return 0;
  wideTexts_.push_back(text);
  return static_cast<uint16_t>(wideTexts_.size());
}

const std::string& CellBuffer::WideText(uint16_t number) const {
  static const std::string kNone;
  if (number == 0 || number == kWideTail || number > wideTexts_.size()) return kNone;
  return wideTexts_[number - 1];
}

bool CellBuffer::WideLead(int row, int column) const {
  const Cell& cell = At(row, column);
  return cell.wide != 0 && cell.wide != kWideTail && column < kColumns && At(row, column + 1).wide == kWideTail;
}

void Console::PresentIfDue() {
  uint64_t now = NowMs();
  if (now - lastPresentMs_ < 30 && now >= lastPresentMs_) return;
  lastPresentMs_ = now;
  Present();
}

Console& GetConsole() {
  if (!Slot()) Slot() = std::make_unique<HeadlessConsole>();
  return *Slot();
}

// Destroys the console installed before, so references taken from GetConsole() end here.
void InstallConsole(std::unique_ptr<Console> console) { Slot() = std::move(console); }

HeadlessConsole& InstallHeadless() {
  auto console = std::make_unique<HeadlessConsole>();
  HeadlessConsole& ref = *console;
  InstallConsole(std::move(console));
  return ref;
}

bool HeadlessConsole::KeyWaiting() {
  if (!keys.empty()) return true;
  if (!mouse.empty()) {
    idlePolls_ = 0;
    return false;
  }
  // With a limit of 3, two idle polls return false and the third queues keyWhenEmpty for the next
  // ReadKey.
  if (++idlePolls_ < idlePollLimit) return false;
  idlePolls_ = 0;
  keys.push_back(keyWhenEmpty);
  return true;
}

int HeadlessConsole::ReadKey() {
  idlePolls_ = 0;
  if (keys.empty()) return keyWhenEmpty;
  int k = keys.front();
  keys.pop_front();
  return k;
}

MouseState HeadlessConsole::QueryMouse() {
  if (mouse.empty()) return {};
  MouseEvent& e = mouse.front();
  MouseState s = e.state;
  // The state is copied first because pop_front destroys the event that `e` refers to.
  if (--e.polls <= 0) mouse.pop_front();
  return s;
}

void HeadlessConsole::Click(int row, int column) {
  Hold(1, row, column, 1);
  Hold(0, row, column, 1);
}

void HeadlessConsole::Hold(int buttons, int row, int column, int polls) {
  // Row 3, column 5 becomes x 32, y 16.
  mouse.push_back({{buttons, (column - 1) * 8, (row - 1) * 8}, polls});
}

}  // namespace velk::platform
