// The graphics screen: a picture of the video mode's size shown over the whole terminal, and the
// way back to the text screen.
//
// One interface, two implementations: the terminal (libchafa: kitty, sixel or iTerm2 graphics where
// the terminal has them, Unicode blocks in true colour otherwise) and Headless, which keeps the last
// frame so tests can look at its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::platform {

// One picture of the graphics screen: width x height pixels, three bytes (red, green, blue) each,
// rows top first. `depth` is the colour depth of the video mode it came from (4, 8 or 24 bits).
struct Frame {
  int width = 0;
  int height = 0;
  int depth = 24;
  std::vector<uint8_t> rgb;

  const uint8_t* Pixel(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

class Display {
 public:
  virtual ~Display() = default;
  // The graphics screen: shows the frame over the whole terminal.
  virtual void ShowFrame(const Frame& frame) = 0;
  // Back to the text screen: the picture is removed and the text screen is drawn again.
  virtual void ShowText() = 0;
};

// The display in use. Until one is installed: Headless when the console is Headless or standard
// output is no terminal, else the terminal display.
Display& GetDisplay();
void InstallDisplay(std::unique_ptr<Display> display);

// Test double: keeps what was shown.
class HeadlessDisplay : public Display {
 public:
  Frame frame;           // the last frame shown (kept after the return to text)
  int frames = 0;        // frames shown
  int textReturns = 0;   // returns to the text screen
  bool showingGraphics = false;

  void ShowFrame(const Frame& f) override {
    frame = f;
    ++frames;
    showingGraphics = true;
  }
  void ShowText() override {
    ++textReturns;
    showingGraphics = false;
  }
};

// Installs a fresh HeadlessDisplay and returns it (for tests).
HeadlessDisplay& InstallHeadlessDisplay();

// How the terminal display draws pictures.
enum class GraphicsProtocol { kBlocks, kKitty, kSixel, kIterm };

// The colours a terminal draws character cells in: true colour, 256 (of which chafa uses the 240
// that terminals agree on), 16 or 8 indexed colours, or none at all.
enum class ColourDepth { kTrue, k256, k16, k8, kNone };

// What the environment tells about the terminal.
struct TerminalEnvironment {
  std::string forced;        // VELK_GRAPHICS: "kitty", "sixel", "iterm" or "blocks"
  std::string term;          // TERM
  std::string termProgram;   // TERM_PROGRAM
  bool kittyWindow = false;  // KITTY_WINDOW_ID is set
  bool insideTmux = false;   // TMUX is set: only what tmux itself draws reaches the terminal
};

TerminalEnvironment ReadTerminalEnvironment();

// The protocol the environment decides, or nothing when the terminal must be asked (a DA1 query,
// whose answer lists attribute 4 when the terminal draws sixels).
std::optional<GraphicsProtocol> ProtocolFromEnvironment(const TerminalEnvironment& env);
// True when a DA1 reply ("ESC [ ? 62 ; 4 ; 22 c") lists the sixel attribute 4.
bool Da1ReportsSixel(const std::string& reply);

// The terminal display. The protocol is decided on the first frame unless given.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(std::optional<GraphicsProtocol> protocol = std::nullopt);
  ~TerminalDisplay() override;
  void ShowFrame(const Frame& frame) override;
  void ShowText() override;
  GraphicsProtocol Protocol();
  // Draws the frame shown again, at the terminal's present size (nothing when none is shown).
  void Redraw();

 private:
  void Draw();  // the frame at the terminal's present size

  std::optional<GraphicsProtocol> protocol_;
  Frame frame_;  // the frame shown, drawn again when the terminal is resized or continued
  bool showing_ = false;
  bool alternate_ = false;  // we entered the terminal's alternate screen ourselves
};

// The terminal's bytes that draw `rgb` (`pixelWidth` x `pixelHeight` pixels, 3 bytes each) into
// `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels with the protocol (through libchafa;
// blocks in `colours` for kBlocks), from the cursor's position on; a block picture's rows are
// separated by '\n'.
std::string ChafaPicture(const uint8_t* rgb, int pixelWidth, int pixelHeight, int columns, int rows,
                         int cellWidth, int cellHeight, GraphicsProtocol protocol,
                         ColourDepth colours = ColourDepth::kTrue);

// Renders a frame for a terminal of `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels:
// the bytes to write after the cursor has been homed (kept apart for tests and benchmarks).
std::string RenderFrame(const Frame& frame, GraphicsProtocol protocol, int columns, int rows,
                        int cellWidth, int cellHeight);

// While a picture stands, typed keys are neither echoed over it nor left for the shell afterwards:
// the keyboard is quiet (no echo, no line editing) from construction to destruction, and keys still
// unread at the end are dropped. Does nothing when standard input is no terminal.
class QuietKeyboard {
 public:
  QuietKeyboard();
  ~QuietKeyboard();
  QuietKeyboard(const QuietKeyboard&) = delete;
  QuietKeyboard& operator=(const QuietKeyboard&) = delete;

 private:
  bool active_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace velk::platform
