// Terminal input bytes to the program's key codes and mouse events.
//
// A pure state machine: bytes go in with the time they arrived, events come out. The time is what
// tells a lone ESC from the start of an escape sequence or an ALT prefix: a sequence or an ESC that
// waits longer than the timeout is ended by the next byte or by Tick(). Nothing here reads a
// terminal, so every terminal family's sequences can be checked in tests. The strings a terminal
// sends on its own (device-control, operating-system-command, privacy and application strings:
// ESC P, ESC ], ESC ^ or ESC _ up to ESC \ or BEL) are swallowed whole; ESC P alone stays ALT-P.
//
// Key codes are those of the PC keyboard: a character's code (1-255, code page 437), or 300 plus the
// scan code of an extended key (F1 359 ... F10 368, Home 371, up 372, PgUp 373, left 375, right 377,
// End 379, down 380, PgDn 381, Ins 382, DEL 383, ALT-S 331, ALT-1 420 ...). BACKSPACE (0x7F or ^H)
// is 8, RETURN (CR or LF) is 13, a lone ESC is 27.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace velk::platform {

struct InputEvent {
  enum class Type : uint8_t { kKey, kMouse };
  enum class Action : uint8_t { kPress, kRelease, kMotion, kWheel };

  Type type = Type::kKey;
  int key = 0;  // kKey: the program's key code

  // kMouse: what happened, the button as the mouse driver numbers it (1 left, 2 right, 4 middle;
  // 0 when the terminal does not say which, as in an X10 release or a motion with no button down)
  // and the cell, 1-based.
  Action action = Action::kPress;
  int button = 0;
  int row = 0;
  int column = 0;

  static InputEvent Key(int code) { return {Type::kKey, code, Action::kPress, 0, 0, 0}; }
  static InputEvent Mouse(Action action, int button, int row, int column) {
    return {Type::kMouse, 0, action, button, row, column};
  }
  bool operator==(const InputEvent&) const = default;
};

class KeyParser {
 public:
  struct Options {
    bool utf8 = true;       // characters arrive as UTF-8 and are given as code page 437 bytes
    bool metaBit = false;   // without UTF-8: a byte with bit 7 set is ALT plus the low seven bits
    int escTimeoutMs = 40;  // a gap longer than this ends an ESC or a sequence
  };

  KeyParser() : KeyParser(Options{}) {}
  explicit KeyParser(Options options) : options_(options) {}

  void Feed(uint8_t byte, uint64_t nowMs);
  void Feed(std::string_view bytes, uint64_t nowMs);

  // Ends a held ESC or sequence once the timeout has passed since its last byte.
  void Tick(uint64_t nowMs);

  // An ESC or a sequence is held; Deadline() is the time at which Tick ends it.
  bool Holding() const { return state_ != State::kGround; }
  uint64_t Deadline() const { return lastMs_ + static_cast<uint64_t>(options_.escTimeoutMs); }

  bool HasEvent() const { return !events_.empty(); }
  InputEvent Pop();

  const Options& options() const { return options_; }

 private:
  enum class State : uint8_t { kGround, kEsc, kEscEsc, kCsi, kCsiBracket, kSs3, kX10, kUtf8, kString, kStringEsc };

  void Ground(uint8_t byte);
  void AfterEsc(uint8_t byte, bool alt);
  void AltAfterEsc(uint8_t byte);
  void Csi(uint8_t byte);
  void DispatchCsi(uint8_t final);
  void DispatchSs3(uint8_t final);
  void Utf8(uint8_t byte);
  void Expire();
  void Emit(int code);
  void EmitMouse(int cb, int column, int row, bool release);
  void Reset() { state_ = State::kGround; params_.clear(); alt_ = false; stringBytes_ = false; }

  Options options_;
  State state_ = State::kGround;
  uint64_t lastMs_ = 0;
  std::string params_;   // parameter and intermediate bytes of a CSI or SS3 sequence
  bool alt_ = false;     // the sequence came after an extra ESC (ALT with a function key)
  uint8_t x10_[3] = {};
  int x10Count_ = 0;
  char32_t utf8Code_ = 0;
  int utf8Left_ = 0;
  uint8_t stringIntro_ = 0;   // the byte after ESC that began a terminal's string (P ] ^ _)
  bool stringBytes_ = false;  // the string has had a byte: it is no ALT key
  std::deque<InputEvent> events_;
};

// Modifier bits as terminals number them (the xterm parameter less one).
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

// The PC code of an extended key with modifiers: `plainCode` is the unmodified code (F1 359, up
// 372 ...). Keys without a code for the combination keep their plain code.
int ModifiedKey(int plainCode, int modifiers);

// The PC code of ALT with a character ('s' gives 331, '1' gives 420), or 0 when the PC keyboard has
// none.
int AltKey(int character);

// Parses a whole byte string at one moment and ends what is still held (for tests and tools).
std::deque<InputEvent> ParseInput(std::string_view bytes, KeyParser::Options options = {});

}  // namespace velk::platform
