#include "platform/console.h"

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

Console& GetConsole() {
  if (!Slot()) Slot() = std::make_unique<HeadlessConsole>();
  return *Slot();
}

void InstallConsole(std::unique_ptr<Console> console) { Slot() = std::move(console); }

HeadlessConsole& InstallHeadless() {
  auto console = std::make_unique<HeadlessConsole>();
  HeadlessConsole& ref = *console;
  InstallConsole(std::move(console));
  return ref;
}

int HeadlessConsole::ReadKey() {
  if (keys.empty()) return keyWhenEmpty;
  int k = keys.front();
  keys.pop_front();
  return k;
}

MouseState HeadlessConsole::QueryMouse() {
  if (mouse.empty()) return {};
  MouseEvent& e = mouse.front();
  MouseState s = e.state;
  if (--e.polls <= 0) mouse.pop_front();
  return s;
}

void HeadlessConsole::Click(int row, int column) {
  mouse.push_back({{1, (column - 1) * 8, (row - 1) * 8}, 1});
  mouse.push_back({{0, (column - 1) * 8, (row - 1) * 8}, 1});
}

}  // namespace velk::platform
