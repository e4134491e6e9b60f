// The console services of the PC: the 80x25 text screen, keyboard, mouse, clock and speaker.
//
// One interface, implemented for the terminal (TerminalConsole in terminal_console.h: ncursesw, the
// interactive run), for the command-line modes (PlainConsole: keys from standard input, nothing
// drawn) and for tests (HeadlessConsole below: scripted keys and clicks, a virtual clock, a bell
// counter). The program reaches these services only through GetConsole(); a test installs a
// Headless console and reads back what was drawn.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/overlay.h"

namespace velk::platform {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// One cell of the text screen: a code page 437 character and an attribute (bits 0-3 foreground,
// bits 4-6 background, bit 7 blink).
//
// A character that code page 437 does not have (a name's 漢 or a letter with a combining accent)
// stands in the buffer's table of wide texts: `wide` is its number there (0: none, the cell shows
// `ch`), and `ch` holds what a terminal without UTF-8 shows instead ('?'). A character two columns
// wide takes its cell and the next, which is kWideTail. Every write of a plain cell clears `wide`,
// so a wide character lasts exactly until something is written over it.
constexpr uint16_t kWideTail = 0xFFFF;
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  uint16_t wide = 0;
  bool operator==(const Cell&) const = default;
};

// The screen every primitive writes. Rows and columns are 1-based, as the program counts them.
// Besides the cells it holds what the video card held: the text cursor (its cell, which may lie one
// past the last column after a write there, and its shape) and the current attribute that text is
// written in.
struct CellBuffer {
  std::array<Cell, kRows * kColumns> cells{};
  int cursorRow = 1, cursorColumn = 1;
  bool cursorVisible = true;
  uint16_t cursorShape = 0x0607;  // start scan line (high byte) and end line: the underline cursor
  uint8_t attribute = 0x07;       // light grey on black

  Cell& At(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& At(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  static bool Inside(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  }
  void Clear(uint8_t attr = 0x07) { cells.fill(Cell{' ', attr}); }
  // The characters of one row as bytes (code page 437), 80 of them (a wide text's stand-in).
  std::string RowText(int row) const;
  // What one cell shows, as UTF-8: its code page 437 glyph or its wide text; "" for the second
  // cell of a two-column character.
  std::string CellText(int row, int column) const;
  // One row as UTF-8, as a terminal shows it.
  std::string RowUtf8(int row) const;
  // The whole screen as 25 lines of UTF-8 text, each ending in '\n' (for test failures and dumps).
  std::string ToText() const;

  // The number of a wide text (one character with its combining marks, as UTF-8), entered into
  // the table the first time; 0 when the table is full (the cell then shows its stand-in).
  uint16_t WideNumber(const std::string& text);
  // The text of a number from WideNumber, or "" for 0 and kWideTail.
  const std::string& WideText(uint16_t number) const;
  // Whether `column` starts a two-column character whose second cell still follows it.
  bool WideLead(int row, int column) const;

 private:
  std::vector<std::string> wideTexts_;
};

// The mouse as the driver's "function 3" reports it: buttons (bit 0 left, 1 right, 2 middle) and the
// position in the driver's pixel units, 8 per text cell.
struct MouseState {
  int buttons = 0;
  int x = 0;
  int y = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  CellBuffer screen;

  // The mouse driver's show counter: the mouse cursor is visible at 0; a hide lowers it, a show
  // raises it up to 0. Detection (MousePresent) sets it back to -1, hidden.
  int mouseShowCount = -1;

  // Shows what changed in `screen` since the last call (the terminal draws only changed cells).
  // Waiting for a key and Delay show the screen first, so callers seldom need this.
  virtual void Present() = 0;

  // Present(), but at most every 30 ms: the drawing primitives call it, so that what a long
  // operation draws (a progress row) appears while it works, as on the PC's display memory.
  void PresentIfDue();

  // Hands the terminal to a caller that writes to it directly (a graphics frame): nothing is drawn
  // until Resume(), which draws the whole screen again. Keys and the clock go on working.
  virtual void Suspend() {}
  virtual void Resume() {}
  // While suspended: called when the terminal has lost what the caller drew (the window was
  // resized, or the program continued after a stop), so that the caller draws it again at the
  // terminal's new size. Set and cleared by that caller.
  std::function<void()> redrawSuspended;

  // Keyboard. Codes are the program's: a character's code, or 300 plus the PC scan code of an
  // extended key (F1 359 ... DEL 383, ALT-S 331, ALT-1 420 ...).
  virtual bool KeyWaiting() = 0;
  virtual int ReadKey() = 0;  // waits for a key
  // How many of the screen's rows the terminal shows: 25, or 24 on a terminal of 24 rows (one
  // row's worth of blank cells is left out). A screen that fills every row puts its last line
  // on this row, so that nothing of it is lost.
  virtual int ShownRows() const { return kRows; }
  // Keys read from the terminal but not yet taken, handed over to the console that replaces
  // this one (a key typed together with the one that ended the memory report is not lost).
  virtual std::deque<int> TakeUnreadKeys() { return {}; }

  // Mouse. MousePresent resets and detects the mouse (driver function 0): the terminal starts its
  // mouse reporting here, so a run that never asks (-nomouse) leaves the terminal's mouse alone.
  // QueryMouse is the driver's function 3: the buttons down and the position. On a terminal the
  // presses and releases are reported one query each, in order, so a quick click between two
  // queries is not lost.
  virtual bool MousePresent() = 0;
  virtual MouseState QueryMouse() = 0;
  virtual void SetMouseCursorVisible(bool visible) = 0;
  // One turn of the mouse wheel, where the terminal reports it: -1 up, 1 down, 0 none waiting.
  virtual int TakeWheel() { return 0; }
  // The screen's cell the mouse pointer rests on, where the terminal reports its motion; false
  // where it does not (or has not yet).
  virtual bool PointerCell(int* /*row*/, int* /*column*/) { return false; }

  // Clock: milliseconds since some fixed start; Delay waits (Headless only advances its clock).
  virtual uint64_t NowMs() = 0;
  virtual void Delay(int ms) = 0;

  // Speaker: one warning tone (without the wait; Bell waits through Delay).
  virtual void Beep() = 0;

  // A picture beside the text screen (platform/overlay.h). OverlayProtocol is how this console
  // draws one, false when it cannot; TerminalSize the whole terminal in cells and a cell in pixels.
  // The console drops a shown overlay itself when the terminal is resized or comes back from a
  // stop, and counts such events in OverlayEpoch, so its owner knows to lay it out again.
  virtual bool OverlayProtocol(GraphicsProtocol*) { return false; }
  // The colours a block overlay can have here (kNone: the terminal shows no colours, so only a
  // caption can be drawn).
  virtual ColourDepth OverlayColours() { return ColourDepth::kTrue; }
  virtual void TerminalSize(int* columns, int* rows, int* cellWidth, int* cellHeight) {
    *columns = kColumns, *rows = kRows, *cellWidth = 8, *cellHeight = 16;
  }
  virtual void ShowOverlay(const Overlay&) {}
  virtual void HideOverlay() {}
  virtual int OverlayEpoch() { return 0; }

 private:
  uint64_t lastPresentMs_ = 0;
};

// The console in use. Until one is installed, a Headless console is used.
Console& GetConsole();
void InstallConsole(std::unique_ptr<Console> console);

// Test double: nothing is shown, keys and mouse states come from scripts, time is virtual.
class HeadlessConsole : public Console {
 public:
  struct MouseEvent {
    MouseState state;
    int polls = 1;  // how many QueryMouse calls report this state
  };

  std::deque<int> keys;            // scripted keys, taken from the front
  std::deque<MouseEvent> mouse;    // scripted mouse states; empty means no button down
  std::deque<int> wheel;           // scripted wheel turns (-1 up, 1 down)
  bool mousePresent = false;
  bool mouseCursorVisible = false;
  bool suspended = false;
  uint64_t now = 0;
  int bells = 0;
  int presents = 0;
  // When the script has run dry, ReadKey returns this key (ESC) so a test can never hang; so does
  // a poll loop: after `idlePollLimit` polls in a row that found neither key nor mouse script,
  // KeyWaiting reports this key as waiting.
  int keyWhenEmpty = 27;
  int idlePollLimit = 100000;

  void Present() override { ++presents; }
  void Suspend() override { suspended = true; }
  void Resume() override { suspended = false; }
  bool KeyWaiting() override;
  int ReadKey() override;
  bool MousePresent() override { return mousePresent; }
  MouseState QueryMouse() override;
  void SetMouseCursorVisible(bool visible) override { mouseCursorVisible = visible; }
  std::optional<std::pair<int, int>> pointer;  // the row and column the pointer rests on
  bool PointerCell(int* row, int* column) override {
    if (!pointer) return false;
    *row = pointer->first, *column = pointer->second;
    return true;
  }
  int TakeWheel() override {
    if (wheel.empty()) return 0;
    int turn = wheel.front();
    wheel.pop_front();
    return turn;
  }
  uint64_t NowMs() override { return now; }
  void Delay(int ms) override { now += ms > 0 ? static_cast<uint64_t>(ms) : 0; }
  void Beep() override { ++bells; }

  // Overlays: off until a test sets `overlays`; the one shown, if any, stays in `overlay`.
  bool overlays = false;
  int terminalColumns = kColumns, terminalRows = kRows;
  std::optional<Overlay> overlay;
  int overlaysShown = 0;
  int overlayEpoch = 0;
  ColourDepth overlayColours = ColourDepth::kTrue;
  bool OverlayProtocol(GraphicsProtocol* protocol) override {
    *protocol = GraphicsProtocol::kBlocks;
    return overlays;
  }
  ColourDepth OverlayColours() override { return overlayColours; }
  void TerminalSize(int* columns, int* rows, int* cellWidth, int* cellHeight) override {
    *columns = terminalColumns, *rows = terminalRows, *cellWidth = 8, *cellHeight = 16;
  }
  void ShowOverlay(const Overlay& o) override {
    overlay = o;
    ++overlaysShown;
  }
  void HideOverlay() override { overlay.reset(); }
  int OverlayEpoch() override { return overlayEpoch; }

  // Scripts a left click (press seen once, then release) at a 1-based text cell.
  void Click(int row, int column);
  // Scripts buttons (1 left, 2 right, 4 middle) held at a cell for `polls` mouse queries.
  void Hold(int buttons, int row, int column, int polls);

 private:
  int idlePolls_ = 0;
};

// Installs a fresh HeadlessConsole and returns it (for tests).
HeadlessConsole& InstallHeadless();

}  // namespace velk::platform
