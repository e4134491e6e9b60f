#include "platform/display.h"

#include <chafa.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "platform/terminal_io.h"

namespace velk::platform {
namespace {

std::unique_ptr<Display>& Slot() {
  static std::unique_ptr<Display> display;
  return display;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void WriteString(const std::string& s) { WriteAll(STDOUT_FILENO, s.data(), s.size()); }

// Whether the interactive screen owns the terminal at the moment.
bool FullScreenActive() { return TerminalConsoleActive(); }

// What a break must undo so that the shell gets its terminal back. Written before the state it
// describes is entered, read by the signal handler (async-signal-safe calls only).
struct RestoreState {
  termios keyboard{};
  volatile sig_atomic_t keyboardSaved = 0;
  volatile sig_atomic_t graphics = 0;   // a picture is on the terminal
  volatile sig_atomic_t alternate = 0;  // the alternate screen was entered for it
  volatile sig_atomic_t kitty = 0;      // kitty images must be deleted
};
RestoreState gRestore;

void RestoreTerminalNow() {
  if (gRestore.graphics) {
    if (gRestore.kitty) WriteAll(STDOUT_FILENO, "\033_Ga=d\033\\", 8);
    static const char kReset[] = "\033[0m\033[2J\033[H";
    WriteAll(STDOUT_FILENO, kReset, sizeof kReset - 1);
    if (gRestore.alternate) {
      static const char kLeave[] = "\033[?1049l\033[?25h";
      WriteAll(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    }
  }
  if (gRestore.keyboardSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.keyboard);
}

// A break or a fatal error puts the terminal back through the signal registry: the console's
// record runs first, then this, which goes back further.
void GuardBreaks() { AddSignalHook(SignalStage::kDisplay, RestoreTerminalNow); }

// Asks the terminal for its primary device attributes; the reply, or "" after a short wait.
std::string QueryDa1() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return "";
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return "";
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  WriteAll(STDOUT_FILENO, "\033[c", 3);
  std::string reply;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    if (spent >= 400) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(400 - spent)) != 1) break;
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) break;
    reply += c;
    if (reply.size() > 256) break;
    if (c == 'c' && reply.find("\033[?") != std::string::npos) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return reply;
}

void TerminalSize(int* columns, int* rows, int* cellWidth, int* cellHeight) {
  *columns = 80;
  *rows = 25;
  *cellWidth = 8;
  *cellHeight = 16;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
      *cellWidth = ws.ws_xpixel / ws.ws_col;
      *cellHeight = ws.ws_ypixel / ws.ws_row;
    }
  }
}

}  // namespace

Display& GetDisplay() {
  if (!Slot()) {
    bool headless = dynamic_cast<HeadlessConsole*>(&GetConsole()) != nullptr || isatty(STDOUT_FILENO) != 1;
    if (headless)
      Slot() = std::make_unique<HeadlessDisplay>();
    else
      Slot() = std::make_unique<TerminalDisplay>();
  }
  return *Slot();
}

void InstallDisplay(std::unique_ptr<Display> display) { Slot() = std::move(display); }

HeadlessDisplay& InstallHeadlessDisplay() {
  auto display = std::make_unique<HeadlessDisplay>();
  HeadlessDisplay& ref = *display;
  InstallDisplay(std::move(display));
  return ref;
}

TerminalEnvironment ReadTerminalEnvironment() {
  TerminalEnvironment env;
  env.forced = Env("VELK_GRAPHICS");
  env.term = Env("TERM");
  env.termProgram = Env("TERM_PROGRAM");
  env.kittyWindow = std::getenv("KITTY_WINDOW_ID") != nullptr;
  env.insideTmux = std::getenv("TMUX") != nullptr;
  return env;
}

std::optional<GraphicsProtocol> ProtocolFromEnvironment(const TerminalEnvironment& env) {
  const std::string& f = env.forced;
  if (f == "kitty") return GraphicsProtocol::kKitty;
  if (f == "sixel" || f == "sixels") return GraphicsProtocol::kSixel;
  if (f == "iterm" || f == "iterm2") return GraphicsProtocol::kIterm;
  if (f == "blocks" || f == "symbols") return GraphicsProtocol::kBlocks;
  // Inside tmux the outer terminal's variables are inherited but its graphics do not pass through;
  // tmux answers the device query itself, listing sixels when it draws them.
  if (env.insideTmux) return std::nullopt;
  const std::string& t = env.term;
  const std::string& p = env.termProgram;
  if (env.kittyWindow || t == "xterm-kitty" || t == "xterm-ghostty" || p == "ghostty")
    return GraphicsProtocol::kKitty;
  if (p == "iTerm.app" || p == "WezTerm") return GraphicsProtocol::kIterm;
  if (t.rfind("foot", 0) == 0 || t == "mlterm" || t == "yaft-256color") return GraphicsProtocol::kSixel;
  if (t.empty() || t == "dumb" || t == "linux") return GraphicsProtocol::kBlocks;
  return std::nullopt;
}

bool Da1ReportsSixel(const std::string& reply) {
  size_t start = reply.find("\033[?");
  if (start == std::string::npos) return false;
  size_t end = reply.find('c', start);
  if (end == std::string::npos) return false;
  std::string params = reply.substr(start + 3, end - start - 3);
  size_t pos = 0;
  while (pos <= params.size()) {
    size_t semi = params.find(';', pos);
    if (semi == std::string::npos) semi = params.size();
    if (params.compare(pos, semi - pos, "4") == 0) return true;
    pos = semi + 1;
  }
  return false;
}

std::string ChafaPicture(const uint8_t* rgb, int pixelWidth, int pixelHeight, int columns, int rows,
                         int cellWidth, int cellHeight, GraphicsProtocol protocol, ColourDepth colours) {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, rows);
  chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
  ChafaCanvasMode mode = CHAFA_CANVAS_MODE_TRUECOLOR;
  if (protocol == GraphicsProtocol::kBlocks) {
    if (colours == ColourDepth::k256) mode = CHAFA_CANVAS_MODE_INDEXED_240;
    if (colours == ColourDepth::k16) mode = CHAFA_CANVAS_MODE_INDEXED_16;
    if (colours == ColourDepth::k8) mode = CHAFA_CANVAS_MODE_INDEXED_8;
  }
  chafa_canvas_config_set_canvas_mode(config, mode);
  ChafaSymbolMap* symbols = nullptr;
  switch (protocol) {
    case GraphicsProtocol::kKitty:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
      break;
    case GraphicsProtocol::kSixel:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
      break;
    case GraphicsProtocol::kIterm:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_ITERM2);
      break;
    case GraphicsProtocol::kBlocks:
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      symbols = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                                          CHAFA_SYMBOL_TAG_SPACE));
      chafa_canvas_config_set_symbol_map(config, symbols);
      break;
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb, pixelWidth, pixelHeight, pixelWidth * 3);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  GString* printed = chafa_canvas_print(canvas, info);
  std::string text(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  if (symbols) chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  return text;
}

std::string RenderFrame(const Frame& frame, GraphicsProtocol protocol, int columns, int rows,
                        int cellWidth, int cellHeight) {
  if (frame.width <= 0 || frame.height <= 0 || columns <= 0 || rows <= 0) return "";
  bool pixels = protocol != GraphicsProtocol::kBlocks;
  // A pixel picture that reached the last row would scroll the terminal: keep that row free.
  int usableRows = pixels && rows > 1 ? rows - 1 : rows;
  int width = columns, height = usableRows;
  float fontRatio = static_cast<float>(cellWidth) / static_cast<float>(cellHeight);
  chafa_calc_canvas_geometry(frame.width, frame.height, &width, &height, fontRatio, TRUE, FALSE);
  if (width < 1) width = 1;
  if (height < 1) height = 1;

  std::string text = ChafaPicture(frame.rgb.data(), frame.width, frame.height, width, height, cellWidth,
                                  cellHeight, protocol);

  // Centred on the terminal; the rows of a block picture each get their own cursor position.
  int top = (usableRows - height) / 2 + 1;
  int left = (columns - width) / 2 + 1;
  std::string out;
  char move[32];
  if (pixels) {
    std::snprintf(move, sizeof move, "\033[%d;%dH", top, left);
    out = move + text;
  } else {
    size_t pos = 0;
    int row = top;
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      std::snprintf(move, sizeof move, "\033[%d;%dH", row++, left);
      out += move;
      out.append(text, pos, nl - pos);
      pos = nl + 1;
    }
  }
  out += "\033[0m";
  return out;
}

TerminalDisplay::TerminalDisplay(std::optional<GraphicsProtocol> protocol) : protocol_(protocol) {}

TerminalDisplay::~TerminalDisplay() {
  // At the end of the program the console may be gone already: only the terminal is put back.
  if (!showing_) return;
  RestoreTerminalNow();
  gRestore.graphics = 0;
}

GraphicsProtocol TerminalDisplay::Protocol() {
  if (!protocol_) {
    protocol_ = ProtocolFromEnvironment(ReadTerminalEnvironment());
    if (!protocol_)
      protocol_ = Da1ReportsSixel(QueryDa1()) ? GraphicsProtocol::kSixel : GraphicsProtocol::kBlocks;
  }
  return *protocol_;
}

void TerminalDisplay::ShowFrame(const Frame& frame) {
  GraphicsProtocol protocol = Protocol();
  GuardBreaks();
  std::fflush(stdout);
  std::string out;
  if (!showing_) {
    // The command-line modes keep the shell's screen: the picture goes to the alternate screen.
    // The interactive screen is there already; its console draws nothing until the text is back.
    GetConsole().Suspend();
    alternate_ = !FullScreenActive();
    gRestore.alternate = alternate_ ? 1 : 0;
    if (alternate_) out += "\033[?1049h";
    out += "\033[?25l";
  }
  gRestore.kitty = protocol == GraphicsProtocol::kKitty ? 1 : 0;
  gRestore.graphics = 1;
  showing_ = true;
  WriteString(out);
  frame_ = frame;
  Draw();
  // The console asks for it when the terminal is resized or continued; it finds the display in use.
  GetConsole().redrawSuspended = [] {
    if (auto* display = dynamic_cast<TerminalDisplay*>(&GetDisplay())) display->Redraw();
  };
}

void TerminalDisplay::Redraw() {
  if (showing_) Draw();
}

void TerminalDisplay::Draw() {
  std::string out;
  if (protocol_ == GraphicsProtocol::kKitty) out += "\033_Ga=d\033\\";
  out += "\033[0m\033[2J";
  int columns, rows, cellWidth, cellHeight;
  TerminalSize(&columns, &rows, &cellWidth, &cellHeight);
  out += RenderFrame(frame_, *protocol_, columns, rows, cellWidth, cellHeight);
  WriteString(out);
}

void TerminalDisplay::ShowText() {
  if (!showing_) return;
  GetConsole().redrawSuspended = nullptr;
  frame_ = Frame{};
  std::string out;
  if (protocol_ == GraphicsProtocol::kKitty) out += "\033_Ga=d\033\\";
  out += "\033[0m\033[2J\033[H";
  if (alternate_) out += "\033[?1049l\033[?25h";
  WriteString(out);
  showing_ = false;
  alternate_ = false;
  gRestore.graphics = 0;
  gRestore.alternate = 0;
  GetConsole().Resume();  // the whole text screen is drawn again
}

struct QuietKeyboard::Saved {
  termios state{};
};

QuietKeyboard::QuietKeyboard() {
  if (isatty(STDIN_FILENO) != 1) return;
  saved_ = std::make_unique<Saved>();
  if (tcgetattr(STDIN_FILENO, &saved_->state) != 0) return;
  GuardBreaks();
  if (!gRestore.keyboardSaved) {
    gRestore.keyboard = saved_->state;
    gRestore.keyboardSaved = 1;
  }
  termios quiet = saved_->state;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  active_ = true;
}

QuietKeyboard::~QuietKeyboard() {
  if (!active_) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_->state);
  gRestore.keyboardSaved = 0;
}

}  // namespace velk::platform
