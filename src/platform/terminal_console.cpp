#include "platform/terminal_console.h"

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/key_codes.h"
#include "platform/key_parser.h"

#define NCURSES_NOMACROS 1
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <optional>

namespace velk::platform {
namespace {

// ncurses hands over the terminal's bytes as they come (keypad off: KeyParser is the one decoder
// of keys and mouse reports); a lone ESC is ESC once this long has passed without a byte after it.
constexpr int kParserEscTimeoutMs = 40;

// The smallest terminal the screen fits: a 24-row terminal shows 24 of the 25 rows (ComposeFrame).
constexpr int kMinRows = kRows - 1;

// A cell that shows nothing: a blank on the black background.
bool BlankCell(Cell c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0; }

bool BlankRow(const CellBuffer& b, int row) {
  for (int c = 1; c <= kColumns; ++c)
    if (!BlankCell(b.At(row, c))) return false;
  return true;
}

constexpr const char* kMouseOn = "\033[?1003h";   // report motion too, where the terminal can
constexpr const char* kMouseOff = "\033[?1003l\033[?1002l\033[?1006l\033[?1000l";

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey) to
// the terminal's colour number of the same hue.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Line drawing and ASCII for a terminal whose locale is not UTF-8.
chtype AsciiGlyph(uint8_t ch) {
  switch (ch) {
    case 201: case 218: case 213: case 214: return ACS_ULCORNER;
    case 187: case 191: case 184: case 183: return ACS_URCORNER;
    case 200: case 192: case 212: case 211: return ACS_LLCORNER;
    case 188: case 217: case 190: case 189: return ACS_LRCORNER;
    case 205: case 196: return ACS_HLINE;
    case 186: case 179: return ACS_VLINE;
    case 204: case 195: case 198: case 199: return ACS_LTEE;
    case 185: case 180: case 181: case 182: return ACS_RTEE;
    case 203: case 194: case 209: case 210: return ACS_TTEE;
    case 202: case 193: case 207: case 208: return ACS_BTEE;
    case 206: case 197: case 215: case 216: return ACS_PLUS;
    case 219: case 220: case 221: case 222: case 223: return ACS_BLOCK;
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 30: return ACS_UARROW;
    case 31: return ACS_DARROW;
    case 16: return ACS_RARROW;
    case 17: return ACS_LARROW;
    case 248: return ACS_DEGREE;
    case 241: return ACS_PLMINUS;
    case 7: case 249: case 250: return ACS_BULLET;
    case 240: return '=';
    case 251: return 'v';
    case 0: case 255: return ' ';
    default: return ch >= 32 && ch < 127 ? ch : '?';
  }
}

class TerminalConsole;
TerminalConsole* gActive = nullptr;

class TerminalConsole : public Console {
 public:
  bool Open(std::string* error);
  // Keys typed before this console took the terminal; they come first.
  void TypedBefore(const std::deque<int>& keys) { keys_.insert(keys_.begin(), keys.begin(), keys.end()); }
  ~TerminalConsole() override {
    Close();
    if (gActive == this) gActive = nullptr;
  }

  void Present() override;
  void Suspend() override;
  void Resume() override;
  bool KeyWaiting() override;
  int ReadKey() override;
  bool MousePresent() override;
  MouseState QueryMouse() override;
  void SetMouseCursorVisible(bool visible) override { mouseVisible_ = visible; }
  int TakeWheel() override;
  int ShownRows() const override { return shownRows_; }
  uint64_t NowMs() override { return SteadyMs(); }
  void Delay(int ms) override;
  void Beep() override;
  bool OverlayProtocol(GraphicsProtocol* protocol) override;
  ColourDepth OverlayColours() override;
  bool PointerCell(int* row, int* column) override {
    if (!mouseOn_ || !motionSeen_) return false;
    *row = BufferRow(pointerRow_, pointerColumn_);
    *column = pointerColumn_;
    return true;
  }
  void TerminalSize(int* columns, int* rows, int* cellWidth, int* cellHeight) override;
  void ShowOverlay(const Overlay& overlay) override;
  void HideOverlay() override;
  int OverlayEpoch() override { return overlayEpoch_; }

 private:
  struct Look {
    attr_t attrs = A_NORMAL;
    short pair = 0;
  };

  void Close();
  void SetUpColours();
  void RegisterRestore();
  static std::string MouseOnBytes();
  bool Pump(int waitMs);
  void Handle(int ch);
  void TakeParserEvents();
  void OnMouse(InputEvent::Action action, int button, int row, int column);
  void OnResize();
  void DrawCell(int row, int column, Cell cell);
  void ShowTooSmall();
  void ComposeFrame();
  int BufferRow(int terminalRow, int column) const;
  int TerminalRow(int row, int column) const;
  void DropOverlay();
  void EraseOverlay();
  void DrawOverlay();
  Overlay PlacedOverlay() const;

  SCREEN* term_ = nullptr;
  bool open_ = false;
  bool utf8_ = false;
  termios saved_{};

  Look looks_[256];
  bool narrow_[256] = {};  // the glyph takes one column in this locale (else line drawing/ASCII)
  // What the terminal shows, row by row from its top: the buffer's 25 rows, or on a terminal of 24
  // rows, 24 of them (see ComposeFrame).
  std::array<Cell, kRows * kColumns> frame_{};
  std::array<Cell, kRows * kColumns> drawn_{};
  int shownRows_ = kRows;
  int droppedRow_ = 0;                // the buffer row left out (0: none)
  int splitColumn_ = kColumns + 1;    // with row 1 left out: where rows 1-3 keep their place
  bool redrawAll_ = true;
  bool tooSmall_ = false;
  bool tooSmallShown_ = false;
  bool suspended_ = false;
  bool redrawSuspendedDue_ = false;  // the terminal lost what a suspended caller drew
  int cursorState_ = -1;  // what curs_set was last given

  KeyParser parser_{KeyParser::Options{true, false, kParserEscTimeoutMs}};
  std::deque<int> keys_;

  bool mouseOn_ = false;
  bool mouseVisible_ = false;
  bool motionSeen_ = false;
  int pointerRow_ = 1, pointerColumn_ = 1;
  MouseState mouse_;                 // the state function 3 reports
  std::deque<MouseState> changes_;   // button changes not yet reported, in order
  std::deque<int> wheel_;            // wheel turns not yet taken (-1 up, 1 down)

  // The overlay: what is to be shown, whether it stands on the terminal now, and how it is drawn.
  std::optional<Overlay> overlay_;
  bool overlayDrawn_ = false;
  int overlayEpoch_ = 0;
  int overlayDecided_ = -1;     // -1 not yet asked, 0 no overlays, 1 overlays
  GraphicsProtocol overlayProtocol_ = GraphicsProtocol::kBlocks;
  ColourDepth overlayColours_ = ColourDepth::kTrue;
};

void WriteOut(const std::string& s) {
  const char* p = s.data();
  size_t n = s.size();
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

constexpr const char* kKittyDelete = "\033_Ga=d\033\\";

bool TerminalConsole::Open(std::string* error) {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    *error = "standard input and standard output must both be a terminal";
    return false;
  }
  // Only the character type follows the environment: numbers keep their C formatting.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  parser_ = KeyParser(KeyParser::Options{utf8_, false, kParserEscTimeoutMs});
  for (int b = 0; b < 256; ++b)
    narrow_[b] = wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)))) == 1;

  if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
    *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  // Our handlers go in first, so that ncurses leaves these signals alone.
  InstallTerminalRestoreHandlers();
  InstallTerminalStopHandler();

  const char* type = std::getenv("TERM");
  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) {
    *error = type && *type ? std::string("the terminal type \"") + type + "\" is not known"
                           : std::string("TERM is not set, so the terminal type is not known");
    return false;
  }
  set_term(term_);
  open_ = true;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // every byte reaches KeyParser
  // CTRL-S and CTRL-Q are keys here, not flow control.
  termios t;
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  SetUpColours();
  RegisterRestore();
  curs_set(0);
  cursorState_ = 0;
  OnResize();
  return true;
}

void TerminalConsole::SetUpColours() {
  bool colour = has_colors() && start_color() == OK;
  int mode = 0;  // 0 none, 8 colours with bold for bright, 16 colours
  if (colour) {
    mode = (COLORS >= 16 && COLOR_PAIRS >= 129) ? 16 : 8;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);  // pair 0: black on black, also the margins
    if (mode == 16) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
          int pair = bg * 16 + fg;
          short cfg = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
          if (pair) init_pair(static_cast<short>(pair), cfg, kCursesColour[bg]);
        }
    } else if (COLOR_PAIRS >= 64) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
          int pair = bg * 8 + fg;
          if (pair) init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
        }
    } else {
      mode = 0;
    }
  }
  for (int a = 0; a < 256; ++a) {
    int fg = a & 0x0F, bg = (a >> 4) & 7;
    Look& look = looks_[a];
    look.attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
    if (mode == 16) {
      look.pair = static_cast<short>(bg * 16 + fg);
    } else if (mode == 8) {
      look.pair = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) look.attrs |= A_BOLD;
    } else {
      if (bg != 0) look.attrs |= A_REVERSE;
      if (fg & 8) look.attrs |= A_BOLD;
    }
  }
}

std::string TerminalConsole::MouseOnBytes() {
  std::string xm = Capability("XM");
  char* on = xm.empty() ? nullptr : tiparm(xm.c_str(), 1);
  std::string bytes = on ? on : "\033[?1000h\033[?1006h";
  return bytes + kMouseOn;
}

void TerminalConsole::RegisterRestore() {
  std::string restore, resume;
  std::string mouseOn;
  if (mouseOn_) {
    mouseOn = MouseOnBytes();
    restore += kMouseOff;
  }
  restore += Capability("sgr0");
  restore += Capability("rmkx");
  restore += Capability("cnorm");
  restore += Capability("rmcup");
  resume += Capability("smcup");
  resume += mouseOn;
  RegisterTerminalRestore(STDOUT_FILENO, saved_, restore);
  termios program;
  if (tcgetattr(STDIN_FILENO, &program) == 0) RegisterTerminalResume(program, resume);
}

void TerminalConsole::Close() {
  if (!open_) return;
  DropOverlay();
  open_ = false;
  if (mouseOn_) putp(kMouseOff);
  curs_set(1);
  endwin();
  delscreen(term_);
  term_ = nullptr;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  ClearTerminalRestore();
  std::fflush(stdout);
}

void TerminalConsole::OnResize() {
  DropOverlay();
  bool small = LINES < kMinRows || COLS < kColumns;
  shownRows_ = std::min(LINES, kRows);
  if (small != tooSmall_) tooSmallShown_ = false;
  tooSmall_ = small;
  redrawAll_ = true;
  redrawSuspendedDue_ = true;
  werase(stdscr);
}

void TerminalConsole::ShowTooSmall() {
  if (tooSmallShown_) return;
  tooSmallShown_ = true;
  werase(stdscr);
  char text[200];
  std::snprintf(text, sizeof text,
                "This program needs a terminal of at least %d columns and %d rows; this one has %d "
                "columns and %d rows. Please make it larger.",
                kColumns, kMinRows, COLS, LINES);
  wattr_set(stdscr, A_NORMAL, looks_[0x07].pair, nullptr);
  // Word by word, so that no word is split at the terminal's edge.
  int row = 0, column = 0;
  for (const char* p = text; *p && row < LINES;) {
    int length = static_cast<int>(std::strcspn(p, " "));
    if (column > 0 && column + 1 + length > COLS) {
      ++row;
      column = 0;
    } else if (column > 0) {
      ++column;
    }
    if (row >= LINES) break;
    mvwaddnstr(stdscr, row, column, p, std::min(length, COLS - column));
    column += length;
    p += length;
    while (*p == ' ') ++p;
  }
  if (cursorState_ != 0) {
    curs_set(0);
    cursorState_ = 0;
  }
  wrefresh(stdscr);
}

void TerminalConsole::DrawCell(int row, int column, Cell cell) {
  const Look& look = looks_[cell.attr];
  int index = (row - 1) * kColumns + (column - 1);
  if (cell.wide == kWideTail) {
    // The second cell of a two-column character is drawn with it; alone it is a blank.
    const Cell* lead = column > 1 ? &frame_[index - 1] : nullptr;
    if (utf8_ && lead && lead->wide != 0 && lead->wide != kWideTail) return;
    cell = {' ', cell.attr};
  }
  if (utf8_ && cell.wide != 0) {
    const std::string& text = screen.WideText(cell.wide);
    wchar_t wide[8] = {};
    int n = 0, columns = 0;
    for (size_t at = 0; at < text.size() && n < 7;) {
      int32_t code = DecodeUtf8(text, &at);
      if (code < 0) break;
      if (n == 0) columns = CharColumns(static_cast<char32_t>(code));
      wide[n++] = static_cast<wchar_t>(code);
    }
    bool tailFollows = column < kColumns && frame_[index + 1].wide == kWideTail;
    if (n > 0 && (columns == 1 || (columns == 2 && tailFollows))) {
      cchar_t cc;
      setcchar(&cc, wide, look.attrs, look.pair, nullptr);
      mvwadd_wch(stdscr, row - 1, column - 1, &cc);
      return;
    }
    cell.wide = 0;  // a character cut in half, or unknown to the terminal: its stand-in
  }
  if (utf8_ && narrow_[cell.ch]) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, text, look.attrs, look.pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
  } else {
    wattr_set(stdscr, look.attrs, look.pair, nullptr);
    mvwaddch(stdscr, row - 1, column - 1, AsciiGlyph(cell.ch));
  }
}

void TerminalConsole::Present() {
  if (!open_) return;
  if (TakeTerminalContinued()) {
    // Back from a stop (CTRL-Z): the terminal showed the shell meanwhile.
    DropOverlay();
    redrawAll_ = true;
    tooSmallShown_ = false;
    curs_set(1);
    curs_set(0);
    cursorState_ = 0;
    redrawSuspendedDue_ = true;
  }
  if (suspended_) {
    // A picture stands: it is drawn again after a resize or a stop, not left blank until a key.
    if (redrawSuspendedDue_ && redrawSuspended) {
      redrawSuspendedDue_ = false;
      redrawSuspended();
    }
    return;
  }
  redrawSuspendedDue_ = false;
  if (tooSmall_) {
    ShowTooSmall();
    return;
  }
  ComposeFrame();
  int mouseIndex = -1;
  if (mouseOn_ && motionSeen_ && mouseVisible_)
    mouseIndex = (pointerRow_ - 1) * kColumns + (pointerColumn_ - 1);
  bool any = redrawAll_;
  if (mouseIndex >= 0) {
    Cell& cell = frame_[mouseIndex];
    cell.attr = static_cast<uint8_t>((cell.attr & 0x77) ^ 0x77);
  }
  const int cells = shownRows_ * kColumns;
  auto changed = [&](int i) { return i >= 0 && i < cells && !(frame_[i] == drawn_[i]); };
  for (int i = 0; i < cells; ++i) {
    const Cell& cell = frame_[i];
    // The two cells of a wide character are drawn together: a change of either draws both.
    bool pairChanged = (cell.wide != 0 && cell.wide != kWideTail && i % kColumns != kColumns - 1 && changed(i + 1)) ||
                       (cell.wide == kWideTail && i % kColumns != 0 && changed(i - 1));
    if (!redrawAll_ && !changed(i) && !pairChanged) continue;
    DrawCell(i / kColumns + 1, i % kColumns + 1, cell);
    any = true;
  }
  for (int i = 0; i < cells; ++i) drawn_[i] = frame_[i];
  if (redrawAll_) {
    clearok(curscr, TRUE);
    overlayDrawn_ = false;  // the whole terminal is cleared first
  }
  redrawAll_ = false;

  int row = std::clamp(screen.cursorRow, 1, kRows), column = std::clamp(screen.cursorColumn, 1, kColumns);
  row = TerminalRow(row, column);
  int wantCursor = screen.cursorVisible ? 1 : 0;
  if (wantCursor != cursorState_) {
    curs_set(wantCursor);
    cursorState_ = wantCursor;
    any = true;
  }
  int y, x;
  getyx(stdscr, y, x);
  if (y != row - 1 || x != column - 1) {
    wmove(stdscr, row - 1, column - 1);
    any = true;
  }
  if (any) wrefresh(stdscr);
  if (overlay_ && !overlayDrawn_) DrawOverlay();
}

bool TerminalConsole::OverlayProtocol(GraphicsProtocol* protocol) {
  if (!open_) return false;
  if (overlayDecided_ < 0) {
    auto* display = dynamic_cast<TerminalDisplay*>(&GetDisplay());
    overlayProtocol_ = display ? display->Protocol() : GraphicsProtocol::kBlocks;
    // Blocks come in the colours the terminal says it has: true colour when it says so (or the
    // user asked for blocks by name), else as many as its terminfo entry counts. They need the
    // block glyph, so UTF-8.
    const char* colourTerm = std::getenv("COLORTERM");
    const char* forced = std::getenv("VELK_GRAPHICS");
    bool trueColour = (colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) ||
                      (forced && std::strcmp(forced, "blocks") == 0) || tigetflag(const_cast<char*>("RGB")) > 0 ||
                      tigetflag(const_cast<char*>("Tc")) > 0;
    int colours = tigetnum(const_cast<char*>("colors"));
    overlayColours_ = trueColour     ? ColourDepth::kTrue
                      : colours >= 256 ? ColourDepth::k256
                      : colours >= 16  ? ColourDepth::k16
                      : colours >= 8   ? ColourDepth::k8
                                       : ColourDepth::kNone;
    overlayDecided_ = overlayProtocol_ != GraphicsProtocol::kBlocks || utf8_ ? 1 : 0;
  }
  *protocol = overlayProtocol_;
  return overlayDecided_ == 1;
}

ColourDepth TerminalConsole::OverlayColours() {
  GraphicsProtocol protocol;
  if (!OverlayProtocol(&protocol)) return ColourDepth::kNone;
  return protocol == GraphicsProtocol::kBlocks ? overlayColours_ : ColourDepth::kTrue;
}

// The overlay as the terminal places it: an overlay on the screen's cells moves with the row a
// terminal of 24 rows leaves out.
Overlay TerminalConsole::PlacedOverlay() const {
  Overlay o = *overlay_;
  if (o.onScreen && o.row <= kRows && o.column <= kColumns) o.row = TerminalRow(o.row, o.column);
  return o;
}

void TerminalConsole::TerminalSize(int* columns, int* rows, int* cellWidth, int* cellHeight) {
  *columns = COLS;
  *rows = LINES;
  *cellWidth = 8;
  *cellHeight = 16;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
      ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
    *cellWidth = ws.ws_xpixel / ws.ws_col;
    *cellHeight = ws.ws_ypixel / ws.ws_row;
  }
}

void TerminalConsole::ShowOverlay(const Overlay& overlay) {
  if (!open_) return;
  if (overlay_ && *overlay_ == overlay) return;
  EraseOverlay();
  overlay_ = overlay;
  Present();
}

void TerminalConsole::HideOverlay() {
  if (!open_ || !overlay_) return;
  EraseOverlay();
  overlay_.reset();
  Present();
}

// Forgets the overlay after the terminal was cleared or changed size under it (its owner lays it
// out again); kitty's images outlive a clear and are deleted.
void TerminalConsole::DropOverlay() {
  if (overlay_ && overlayDrawn_ && overlay_->protocol == GraphicsProtocol::kKitty) WriteOut(kKittyDelete);
  if (overlay_) ++overlayEpoch_;
  overlay_.reset();
  overlayDrawn_ = false;
}

// The overlay stands only on cells that the text screen leaves blank (black): they are erased to
// blank again, which is what ncurses takes them for, so nothing else of the screen is sent.
void TerminalConsole::EraseOverlay() {
  if (!overlay_ || !overlayDrawn_) return;
  std::fflush(stdout);
  std::string out = "\0337";
  if (overlay_->protocol == GraphicsProtocol::kKitty) out += kKittyDelete;
  out += "\033[0;37;40m";
  char move[32];
  const Overlay placed = PlacedOverlay();
  int columns = std::clamp(placed.columns, 0, std::max(COLS - placed.column + 1, 0));
  for (int r = 0; columns > 0 && r < placed.rows && placed.row + r <= LINES; ++r) {
    // Erased (ECH) rather than written over: sixel terminals take graphics away with erased cells.
    std::snprintf(move, sizeof move, "\033[%d;%dH\033[%dX", placed.row + r, placed.column, columns);
    out += move;
  }
  out += "\0338";
  WriteOut(out);
  overlayDrawn_ = false;
}

// Written between two updates of the text screen: the cursor and its attributes are saved and
// put back, so that ncurses' idea of them stays true.
void TerminalConsole::DrawOverlay() {
  if (suspended_ || tooSmall_ || !overlay_) return;
  const Overlay placed = PlacedOverlay();
  if (placed.row + placed.rows - 1 > LINES || placed.column + placed.columns - 1 > COLS) return;
  int columns, rows, cellWidth, cellHeight;
  TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  std::fflush(stdout);
  std::string out = "\0337";
  if (overlay_->protocol == GraphicsProtocol::kKitty) out += kKittyDelete;
  out += RenderOverlay(placed, cellWidth, cellHeight);
  out += "\0338";
  WriteOut(out);
  overlayDrawn_ = true;
}

// On a terminal of 25 rows or more the frame is the buffer. On one of 24 rows, one row's worth of
// cells that hold nothing goes, so that nothing the user needs is lost:
// - Rows 1 to 4 are a left part (the status lines) and a right part (a list's hints and its OK
//   button). When row 1 is blank left of some column and row 4 is blank from it on, the left part
//   moves up one row and the right part stays: the main screen's blank row 1 goes, and a list's
//   hints keep their rows beside the status lines. Everything below row 4 moves up one row.
// - Otherwise a blank row goes (row 25 first: a full-screen text such as the memory report).
// - Otherwise row 25 goes: that is a list whose hints fill rows 1 to 4 over the main screen's
//   panel, and the panel's last row (the print key's line, the QUIT button's lower edge) is not
//   needed while the list is up.
void TerminalConsole::ComposeFrame() {
  int dropped = 0, split = kColumns + 1;
  if (shownRows_ < kRows) {
    int firstTop = kColumns + 1, lastFourth = 0;
    for (int c = kColumns; c >= 1; --c)
      if (!BlankCell(screen.At(1, c))) firstTop = c;
    for (int c = 1; c <= kColumns; ++c)
      if (!BlankCell(screen.At(4, c))) lastFourth = c;
    if (lastFourth < firstTop) {
      dropped = 1, split = firstTop;
    } else if (BlankRow(screen, kRows)) {
      dropped = kRows;
    } else {
      for (int r = kRows - 1; r >= 2 && !dropped; --r)
        if (BlankRow(screen, r)) dropped = r;
      if (!dropped) dropped = kRows;
    }
  }
  if (dropped != droppedRow_ || split != splitColumn_) redrawAll_ = true;
  droppedRow_ = dropped;
  splitColumn_ = split;
  for (int t = 1; t <= shownRows_; ++t)
    for (int c = 1; c <= kColumns; ++c) frame_[(t - 1) * kColumns + (c - 1)] = screen.At(BufferRow(t, c), c);
}

// The buffer row that the terminal's row `terminalRow` shows at `column`.
int TerminalConsole::BufferRow(int terminalRow, int column) const {
  int t = std::clamp(terminalRow, 1, kRows);
  if (droppedRow_ == 0) return t;
  if (droppedRow_ == 1) {
    if (t <= 3 && column >= splitColumn_) return t;
    return t + 1;
  }
  return t >= droppedRow_ ? t + 1 : t;
}

// The terminal row that shows the buffer's row `row` (the nearest one, for a row left out).
int TerminalConsole::TerminalRow(int row, int column) const {
  int t = row;
  if (droppedRow_ == 1)
    t = row <= 3 && column >= splitColumn_ ? row : row - 1;
  else if (droppedRow_ != 0 && row > droppedRow_)
    t = row - 1;
  return std::clamp(t, 1, shownRows_);
}

void TerminalConsole::Suspend() {
  Present();
  std::fflush(stdout);
  suspended_ = true;
}

void TerminalConsole::Resume() {
  suspended_ = false;
  redrawAll_ = true;
  tooSmallShown_ = false;
  cursorState_ = -1;
  Present();
}

void TerminalConsole::TakeParserEvents() {
  while (parser_.HasEvent()) {
    InputEvent e = parser_.Pop();
    // While the screen does not fit, nothing it shows can be meant: keys and clicks go unread.
    if (tooSmall_) continue;
    if (e.type == InputEvent::Type::kKey)
      keys_.push_back(e.key);
    else
      OnMouse(e.action, e.button, e.row, e.column);
  }
}

void TerminalConsole::Handle(int ch) {
  uint64_t now = SteadyMs();
  if (ch == KEY_RESIZE) {
    OnResize();
    return;
  }
  if (ch >= 0 && ch < 256) {
    parser_.Feed(static_cast<uint8_t>(ch), now);
  }
  TakeParserEvents();
}

// Reads what the terminal has sent: waits up to `waitMs` (-1: until something comes) for the
// first byte, then takes whatever else is there. False when nothing came.
bool TerminalConsole::Pump(int waitMs) {
  if (!open_) return false;
  wtimeout(stdscr, waitMs);
  int ch = wgetch(stdscr);
  bool got = ch != ERR;
  if (got) {
    Handle(ch);
    wtimeout(stdscr, 0);
    for (int n = 0; n < 4096 && (ch = wgetch(stdscr)) != ERR; ++n) Handle(ch);
  }
  parser_.Tick(SteadyMs());
  TakeParserEvents();
  return got;
}

// True when the terminal's input has hung up or closed: no key can come any more.
bool TerminalGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TerminalConsole::KeyWaiting() {
  Present();
  Pump(0);
  return !keys_.empty();
}

int TerminalConsole::ReadKey() {
  for (;;) {
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (!open_) return 27;
    Present();
    int wait = -1;
    if (parser_.Holding()) {
      uint64_t now = SteadyMs(), deadline = parser_.Deadline();
      wait = deadline > now ? static_cast<int>(deadline - now) : 0;
    }
    // The wait is cut into short pieces, so that the screen comes back at once after a stop.
    if (wait < 0 || wait > 200) wait = 200;
    if (!Pump(wait) && TerminalGone()) return 27;
  }
}

bool TerminalConsole::MousePresent() {
  if (!open_) return false;
  if (!mouseOn_) {
    // A terminal that reports the mouse says so with its mouse key (kmous: xterm's CSI M or
    // CSI <). Reporting is switched on as XM says (SGR reports where the terminal has them),
    // with presses, releases and motion; KeyParser decodes the reports.
    std::string kmous = Capability("kmous");
    if (kmous.rfind("\033[", 0) != 0) return false;
    mouseOn_ = true;
    RegisterRestore();
    putp(MouseOnBytes().c_str());
    std::fflush(stdout);
  }
  mouse_ = {};
  changes_.clear();
  return true;
}

void TerminalConsole::OnMouse(InputEvent::Action action, int button, int row, int column) {
  using Action = InputEvent::Action;
  if (tooSmall_) return;
  pointerRow_ = std::clamp(row, 1, shownRows_);
  pointerColumn_ = std::clamp(column, 1, kColumns);
  int x = (pointerColumn_ - 1) * 8, y = (BufferRow(pointerRow_, pointerColumn_) - 1) * 8;
  if (action == Action::kWheel) {
    if (wheel_.size() < 64) wheel_.push_back(button == 1 ? -1 : 1);  // left is the wheel's up
    return;
  }
  if (action == Action::kMotion) {
    motionSeen_ = true;
    if (changes_.empty()) {
      mouse_.x = x;
      mouse_.y = y;
    }
    return;
  }
  int buttons = changes_.empty() ? mouse_.buttons : changes_.back().buttons;
  if (action == Action::kPress) {
    buttons |= button;
  } else {
    // ncurses hands over only the last of several mouse events that arrive together, so a release
    // of a button that was not seen down is a whole click: its press is reported first.
    if (button != 0 && (buttons & button) == 0) changes_.push_back({buttons | button, x, y});
    buttons = button == 0 ? 0 : (buttons & ~button);
  }
  changes_.push_back({buttons, x, y});
}

int TerminalConsole::TakeWheel() {
  if (wheel_.empty()) Pump(0);
  if (wheel_.empty()) return 0;
  int turn = wheel_.front();
  wheel_.pop_front();
  return turn;
}

MouseState TerminalConsole::QueryMouse() {
  Pump(0);
  // With a button held, wait a little for its release rather than spinning.
  if (changes_.empty() && mouse_.buttons != 0) Pump(10);
  if (!changes_.empty()) {
    mouse_ = changes_.front();
    changes_.pop_front();
  }
  return mouse_;
}

void TerminalConsole::Delay(int ms) {
  Present();
  if (ms > 0) napms(ms);
}

void TerminalConsole::Beep() {
  if (!open_) return;
  beep();
}

}  // namespace

bool InstallTerminalConsole(std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (gActive) return true;
  auto console = std::make_unique<TerminalConsole>();
  if (!console->Open(error)) return false;
  console->TypedBefore(GetConsole().TakeUnreadKeys());
  gActive = console.get();
  InstallConsole(std::move(console));
  return true;
}

void ShutdownTerminalConsole() {
  if (!gActive) return;
  gActive = nullptr;
  InstallHeadless();  // destroys the terminal console, which restores the terminal
}

bool TerminalConsoleActive() { return gActive != nullptr; }

}  // namespace velk::platform
