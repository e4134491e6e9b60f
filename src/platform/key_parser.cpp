#include "platform/key_parser.h"

#include <cstdlib>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace velk::platform {
namespace {

constexpr int kEscKey = kEsc;

// The extended keys and their codes alone, with SHIFT, with CTRL and with ALT (300 + the PC scan
// code). SHIFT gives the plain code for the cursor keys, as the PC keyboard does.
struct NamedKey {
  int plain, shift, ctrl, alt;
};

constexpr NamedKey kNamedKeys[] = {
    {kF1, 384, 394, 404}, {kF2, 385, 395, 405}, {kF3, 386, 396, 406}, {kF4, 387, 397, 407},
    {kF5, 388, 398, 408}, {kF6, 389, 399, 409}, {kF7, 390, 400, 410}, {kF8, 391, 401, 411},
    {kF9, 392, 402, 412}, {kF10, 393, 403, 413}, {kF11, 435, 437, 439}, {kF12, 436, 438, 440},
    {kHome, kHome, 419, 451},
    {kUp, kUp, 441, 452},
    {kPgUp, kPgUp, 432, 453},
    {kLeft, kLeft, 415, 455},
    {kCenter, kCenter, 443, kCenter},
    {kRight, kRight, 416, 457},
    {kEnd, kEnd, 417, 459},
    {kDown, kDown, 445, 460},
    {kPgDn, kPgDn, 418, 461},
    {kIns, kIns, 446, 462},
    {kDel, kDel, 447, 463},
    {kTab, kShiftTab, 448, 465},  // SHIFT-TAB is extended
};


// Scan codes of the letter keys, 'a' to 'z'.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// A shifted symbol of the US layout and the key it is on, so that ALT with it is that key's ALT.
char UnshiftedKey(char c) {
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
  constexpr std::string_view kBase = "1234567890-=[];'`\\,./";
  size_t i = kShifted.find(c);
  return i == std::string_view::npos ? c : kBase[i];
}

// The numbers of a parameter string "a;b;c" (-1 for an empty one); a sub-parameter after ':' is
// skipped, only the main value of each parameter counts.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  int value = 0;
  bool any = false, sub = false;
  for (char c : params) {
    if (c == ';') {
      out.push_back(any ? value : -1);
      value = 0;
      any = sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      if (value < 100000) value = value * 10 + (c - '0');
      any = true;
    }
  }
  out.push_back(any ? value : -1);
  return out;
}

// The modifier bits of an xterm parameter (1 + bits), or 0 when absent.
int Modifiers(const std::vector<int>& numbers, size_t index) {
  if (index >= numbers.size() || numbers[index] < 1) return 0;
  return (numbers[index] - 1) & 0x0F;
}

int TildeKey(int number) {
  switch (number) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return kF1 + (number - 11);
    case 17: case 18: case 19: case 20: case 21: return kF6 + (number - 17);
    case 23: return kF11;
    case 24: return kF12;
    default: return 0;
  }
}

int LetterFinalKey(uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'E': case 'G': return kCenter;
    case 'F': return kEnd;
    case 'H': return kHome;
    case 'P': return kF1;
    case 'Q': return kF1 + 1;
    case 'R': return kF1 + 2;
    case 'S': return kF1 + 3;
    case 'Z': return kShiftTab;
    default: return 0;
  }
}

// rxvt's arrows with SHIFT (CSI a-d) and with CTRL (SS3 a-d).
int RxvtArrow(uint8_t final) {
  switch (final) {
    case 'a': return kUp;
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
    default: return 0;
  }
}

// The code of a character key as it arrives on its own: BACKSPACE and RETURN in both their forms.
int PlainCharacter(int c) {
  if (c == 0x7F || c == 0x08) return 8;
  if (c == '\r' || c == '\n') return 13;
  return c;
}

}  // namespace

int ModifiedKey(int plainCode, int modifiers) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.plain != plainCode) continue;
    if (modifiers & kModAlt) return k.alt;
    if (modifiers & kModCtrl) return k.ctrl;
    if (modifiers & kModShift) return k.shift;
    return k.plain;
  }
  return plainCode;
}

int AltKey(int character) {
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  if (character >= 'a' && character <= 'z') return 300 + kLetterScan[character - 'a'];
  if (character > 32 && character < 127) character = UnshiftedKey(static_cast<char>(character));
  if (character >= '1' && character <= '9') return kAlt1 + (character - '1');
  switch (character) {
    case '0': return 429;
    case '-': return 430;
    case '=': return 431;
    case '[': return 326;
    case ']': return 327;
    case ';': return 339;
    case '\'': return 340;
    case '`': return 341;
    case '\\': return 343;
    case ',': return 351;
    case '.': return 352;
    case '/': return 353;
    case 0x7F: case 0x08: return 314;  // BACKSPACE
    case '\r': case '\n': return 328;  // RETURN
    case '\t': return 465;             // TAB
    default: return 0;
  }
}

InputEvent KeyParser::Pop() {
  InputEvent e = events_.front();
  events_.pop_front();
  return e;
}

void KeyParser::Emit(int code) {
  if (code > 0) events_.push_back(InputEvent::Key(code));
}

void KeyParser::Feed(std::string_view bytes, uint64_t nowMs) {
  for (unsigned char b : bytes) Feed(b, nowMs);
}

void KeyParser::Feed(uint8_t byte, uint64_t nowMs) {
  if (state_ != State::kGround && nowMs >= Deadline() && nowMs > lastMs_) Expire();
  lastMs_ = nowMs;
  switch (state_) {
    case State::kGround: Ground(byte); break;
    case State::kEsc: AfterEsc(byte, false); break;
    case State::kEscEsc: AfterEsc(byte, true); break;
    case State::kCsi: Csi(byte); break;
    case State::kCsiBracket:
      Reset();
      if (byte >= 'A' && byte <= 'E') Emit(kF1 + (byte - 'A'));  // the Linux console's F1-F5
      break;
    case State::kSs3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (params_.size() < 16) params_ += static_cast<char>(byte);
      } else {
        DispatchSs3(byte);
      }
      break;
    case State::kX10:
      x10_[x10Count_++] = byte;
      if (x10Count_ == 3) {
        Reset();
        EmitMouse(x10_[0] - 32, x10_[1] - 32, x10_[2] - 32, false);
      }
      break;
    case State::kUtf8: Utf8(byte); break;
    case State::kString:
      // A terminal's string (a reply to a query, a title, ...) is no key: it is swallowed to its
      // end, the string terminator ESC \ or, for an operating-system command, BEL.
      if (byte == 0x1B) {
        state_ = State::kStringEsc;
      } else if (byte == 0x07 && stringIntro_ == ']') {
        Reset();
      } else {
        stringBytes_ = true;
      }
      break;
    case State::kStringEsc:
      Reset();
      if (byte != '\\') {
        state_ = State::kEsc;  // an ESC that ends the string and starts something new
        AfterEsc(byte, false);
      }
      break;
  }
}

void KeyParser::Tick(uint64_t nowMs) {
  if (state_ != State::kGround && nowMs >= Deadline()) Expire();
}

// What a held ESC or sequence means when nothing more came in time.
void KeyParser::Expire() {
  State s = state_;
  bool bare = params_.empty();
  const bool hadBytes = stringBytes_;
  const uint8_t intro = stringIntro_;
  Reset();
  switch (s) {
    case State::kEsc: Emit(kEscKey); break;
    case State::kEscEsc: Emit(kEscKey); Emit(kEscKey); break;
    case State::kCsi: if (bare) Emit(AltKey('[')); break;   // ALT-[ sends ESC [
    case State::kSs3: if (bare) Emit(AltKey('o')); break;   // ALT-O sends ESC O
    case State::kString:  // ESC P alone is ALT-P (the print key); ESC ] alone ALT-]
      if (!hadBytes) AltAfterEsc(intro);
      break;
    default: break;  // a partial sequence or character is dropped
  }
}

void KeyParser::Ground(uint8_t byte) {
  if (byte == 0x1B) {
    state_ = State::kEsc;
    return;
  }
  if (byte == 0) return;  // CTRL-SPACE and line noise
  if (byte < 0x80) {
    Emit(PlainCharacter(byte));
    return;
  }
  if (options_.utf8) {
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8Code_ = byte & 0x1F;
      utf8Left_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8Code_ = byte & 0x0F;
      utf8Left_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8Code_ = byte & 0x07;
      utf8Left_ = 3;
    } else {
      return;  // a stray continuation byte or an invalid lead
    }
    state_ = State::kUtf8;
    return;
  }
  if (options_.metaBit) {
    int low = byte & 0x7F;
    int code = low == 0x1B ? 0 : AltKey(low);
    Emit(code);
    return;
  }
  Emit(Cp437FromUnicode(byte));  // a Latin-1 byte
}

void KeyParser::Utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    Reset();
    Ground(byte);  // the character was cut short; the new byte starts afresh
    return;
  }
  utf8Code_ = (utf8Code_ << 6) | (byte & 0x3F);
  if (--utf8Left_ > 0) return;
  Reset();
  Emit(Cp437FromUnicode(utf8Code_));
}

void KeyParser::AfterEsc(uint8_t byte, bool escEsc) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    params_.clear();
    alt_ = escEsc;
    return;
  }
  if (byte == 0x1B) {
    if (escEsc) Emit(kEscKey);
    state_ = State::kEscEsc;
    return;
  }
  if (escEsc) Emit(kEscKey);
  Reset();
  // The device-control, operating-system-command, privacy and application strings.
  if (byte == 'P' || byte == ']' || byte == '^' || byte == '_') {
    state_ = State::kString;
    stringIntro_ = byte;
    return;
  }
  AltAfterEsc(byte);
}

void KeyParser::AltAfterEsc(uint8_t byte) {
  int code = byte < 0x80 ? AltKey(byte) : 0;
  if (code != 0) {
    Emit(code);
  } else {
    Emit(kEscKey);
    Ground(byte);
  }
}

void KeyParser::Csi(uint8_t byte) {
  if (params_.empty() && byte == '[') {
    state_ = State::kCsiBracket;
    return;
  }
  if (params_.empty() && byte == 'M') {
    state_ = State::kX10;
    x10Count_ = 0;
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < 32) params_ += static_cast<char>(byte);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    DispatchCsi(byte);
    return;
  }
  // A control byte inside a sequence: the sequence is dropped, the byte counts on its own.
  Reset();
  Ground(byte);
}

void KeyParser::EmitMouse(int cb, int column, int row, bool release) {
  using Action = InputEvent::Action;
  if (cb < 0 || column < 1 || row < 1) return;
  static constexpr int kDriverButton[4] = {1, 4, 2, 0};  // left, middle, right, none
  int button = kDriverButton[cb & 3];
  Action action;
  if (cb & 64)
    action = Action::kWheel;
  else if (cb & 32)
    action = Action::kMotion;
  else if (release || (cb & 3) == 3)
    action = Action::kRelease;
  else
    action = Action::kPress;
  events_.push_back(InputEvent::Mouse(action, button, row, column));
}

void KeyParser::DispatchCsi(uint8_t final) {
  std::string params = params_;
  bool alt = alt_;
  Reset();
  auto altMods = [alt](int mods) { return alt ? mods | kModAlt : mods; };

  if (!params.empty() && params[0] == '<') {  // SGR mouse: CSI < b ; x ; y M (press) or m (release)
    if (final != 'M' && final != 'm') return;
    std::vector<int> n = Numbers(std::string_view(params).substr(1));
    if (n.size() == 3) EmitMouse(n[0], n[1], n[2], final == 'm');
    return;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private replies: ignored
  for (char c : params)
    if (c >= 0x20 && c <= 0x2F) return;  // sequences with intermediates are no keys
  std::vector<int> n = Numbers(params);

  switch (final) {
    case '~': case '^': case '$': case '@': {
      int mods = Modifiers(n, 1);
      if (final == '^') mods |= kModCtrl;
      if (final == '$') mods |= kModShift;
      if (final == '@') mods |= kModCtrl | kModShift;
      if (n[0] == 27 && n.size() >= 3 && n[2] > 0) {  // xterm's other keys: CSI 27 ; mod ; code ~
        int mod27 = altMods(Modifiers(n, 1));
        int code = (mod27 & kModAlt) ? AltKey(n[2]) : (n[2] < 256 ? PlainCharacter(n[2]) : 0);
        if (code == 0 && n[2] < 128) code = PlainCharacter(n[2]);
        Emit(code);
        return;
      }
      int key = TildeKey(n[0]);
      if (key) Emit(ModifiedKey(key, altMods(mods)));
      return;
    }
    case 'u': {  // CSI code ; mod u
      if (n[0] <= 0) return;
      int mods = altMods(Modifiers(n, 1));
      int code = n[0];
      if (code == 27) {
        Emit(kEscKey);
      } else if (mods & kModAlt) {
        Emit(code < 128 ? AltKey(code) : 0);
      } else if (mods & kModCtrl) {
        if (code >= 'a' && code <= 'z') Emit(code - 'a' + 1);
        else if (code >= 'A' && code <= 'Z') Emit(code - 'A' + 1);
        else if (code < 128) Emit(PlainCharacter(code));
      } else if (code < 128) {
        Emit(PlainCharacter(code));
      } else {
        Emit(Cp437FromUnicode(static_cast<char32_t>(code)));
      }
      return;
    }
    case 'M':  // urxvt mouse: CSI b ; x ; y M, with 32 added to b
      if (n.size() == 3) EmitMouse(n[0] - 32, n[1], n[2], false);
      return;
    default: {
      int key = LetterFinalKey(final);
      if (!key && params.empty()) key = RxvtArrow(final);
      if (!key) return;  // focus reports and everything else
      Emit(ModifiedKey(key, altMods(Modifiers(n, 1))));
      return;
    }
  }
}

void KeyParser::DispatchSs3(uint8_t final) {
  std::string params = params_;
  bool alt = alt_;
  Reset();
  std::vector<int> n = Numbers(params);
  int mods = n.size() >= 2 ? Modifiers(n, 1) : Modifiers(n, 0);
  if (alt) mods |= kModAlt;
  int key = 0;
  if (final >= 'p' && final <= 'y') {
    key = '0' + (final - 'p');  // the keypad in application mode
  } else {
    switch (final) {
      case 'M': key = 13; break;
      case 'X': key = '='; break;
      case 'j': key = '*'; break;
      case 'k': key = '+'; break;
      case 'l': key = ','; break;
      case 'm': key = '-'; break;
      case 'n': key = '.'; break;
      case 'o': key = '/'; break;
      default:
        key = LetterFinalKey(final);
        if (!key && (key = RxvtArrow(final)) != 0) mods |= kModCtrl;
        if (key) key = ModifiedKey(key, mods);
        break;
    }
  }
  Emit(key);
}

std::deque<InputEvent> ParseInput(std::string_view bytes, KeyParser::Options options) {
  KeyParser parser(options);
  parser.Feed(bytes, 0);
  parser.Tick(UINT64_MAX / 2);
  std::deque<InputEvent> out;
  while (parser.HasEvent()) out.push_back(parser.Pop());
  return out;
}

}  // namespace velk::platform
