/*
 * Keeps the process's single console in a function-local static, which GetConsole fills with a
 * headless one on first use and InstallConsole replaces. The rest turns screen cells into text,
 * limits how often the screen is presented and plays back headless key and mouse scripts from the
 * front of their queues.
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

std::string CellBuffer::ToText() const {
  std::string s;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) s += Cp437ToUtf8(At(r, c).ch);
    s += '\n';
  }
  return s;
}

void Console::PresentIfDue() {
  uint64_t now = NowMs();
  // With the last present at 100, a call at 129 returns and one at 130 draws.
  if (now - lastPresentMs_ < 30 && now >= lastPresentMs_) return;
  lastPresentMs_ = now;
  Present();
}

Console& GetConsole() {
  if (!Slot()) Slot() = std::make_unique<HeadlessConsole>();
  return *Slot();
}

// The previous console is destroyed here, so references from an earlier GetConsole dangle.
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
  // The key is queued rather than just reported, so the next ReadKey takes it.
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
  // Counted down after the copy, so even a count of 0 is reported once.
  if (--e.polls <= 0) mouse.pop_front();
  return s;
}

void HeadlessConsole::Click(int row, int column) {
  Hold(1, row, column, 1);
  Hold(0, row, column, 1);
}

void HeadlessConsole::Hold(int buttons, int row, int column, int polls) {
  // Cell 1 starts at 0 and column 80 at 632.
  mouse.push_back({{buttons, (column - 1) * 8, (row - 1) * 8}, polls});
}

}  // namespace velk::platform
