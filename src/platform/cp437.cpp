/*
 * Converts between code page 437 bytes, Unicode and UTF-8, and makes text printable on a terminal.
 * Two tables give the glyphs of the low and high bytes, and AppendUtf8 encodes the result.
 * SafeText treats its input as single bytes, while TerminalText and OneLineText share ConsoleText,
 * which first tries each position as UTF-8 and falls back to the byte's glyph. Utf8Length is the
 * one judge of what is well formed, for both ConsoleText and DecodeUtf8. CharColumns stands apart
 * and measures characters through the C library's locale data.
 */
#include "platform/cp437.h"

#include <locale.h>
#include <wchar.h>

namespace velk::platform {
namespace {

// Indexed by the byte itself; byte 0 maps to a space, so a NUL shows as a blank.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte minus 128. Cp437FromUnicode searches it backwards, so the order of the
// entries fixes both directions.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Takes the shortest form that holds the value: U+00E9 gives C3 A9, and U+2302 gives E2 8C 82. The
// value is not checked, so a surrogate or a number above U+10FFFF must be kept out by the caller.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;  // ⌂
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

int Cp437FromUnicode(char32_t code) {
  if (code >= 32 && code < 127) return static_cast<int>(code);
  // No entry of kHigh is below 0xA0, so control codes and DEL leave here without a search. For
  // U+00E9 the search stops at index 2 and gives 130.
  if (code < 0xA0) return 0;
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == code) return 128 + i;
  return 0;
}

std::string Cp437ToUtf8(uint8_t byte) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(byte));
  return out;
}

std::string SafeText(std::string_view text) {
  std::string out;
  // Only a lower bound, since a glyph outside ASCII takes two or three bytes. A UTF-8 sequence in
  // the input is not recognised: C3 A9 comes out as two glyphs.
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 32 && c <= 126)
      out += static_cast<char>(c);
    else
      AppendUtf8(out, Cp437ToUnicode(c));
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0.
size_t Utf8Length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(at);
  size_t length;
  char32_t code;
  // C0 and C1 could only start an overlong form of ASCII, and bytes from F5 up would pass
  // U+10FFFF, so neither counts as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Refuses overlong forms: E0 9F BF would decode to 0x7FF, which fits in two bytes. Two-byte
  // forms need no such test because their lead starts at C2.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // the C1 controls
  return length;
}

}  // namespace

// At the end of the text it returns -1 and leaves `*at` unchanged, so a loop has to test the
// position itself; a bad byte also gives -1 but does move on.
int32_t DecodeUtf8(std::string_view text, size_t* at) {
  size_t i = *at;
  if (i >= text.size()) return -1;
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) {
    ++*at;
    return c;
  }
  size_t n = Utf8Length(text, i);
  if (n == 0) {
    ++*at;
    return -1;
  }
  // Utf8Length has already checked the bounds and the continuation bytes, so the bits can be
  // joined without further tests.
  int32_t code = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  *at = i + n;
  return code;
}

int CharColumns(char32_t code) {
  if (code >= 32 && code < 127) return 1;
  if (code < 32 || (code >= 127 && code < 0xA0)) return -1;
  // wcwidth follows the calling thread's locale: a UTF-8 one is taken for the call, so that the
  // widths are the terminal's whatever locale the program runs in.
  static locale_t utf8 = [] {
    // Tried once, on the first call that gets this far; the locale is then kept for the life of
    // the process and shared by all threads.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr)) return l;
    return locale_t{};
  }();
  if (utf8) {
    // uselocale changes only the calling thread, and the previous locale must be put back before
    // returning. wcwidth also gives -1 for characters the locale does not count as printable, so
    // -1 is possible beyond the control codes.
    locale_t previous = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(code));
    uselocale(previous);
    return w;
  }
  // No UTF-8 locale at all: the common cases by their ranges.
  if ((code >= 0x300 && code < 0x370) || (code >= 0x1AB0 && code < 0x1B00) || (code >= 0x20D0 && code < 0x2100) ||
      (code >= 0xFE20 && code < 0xFE30) || code == 0x200B)
    return 0;
  if ((code >= 0x1100 && code < 0x1160) || (code >= 0x2E80 && code < 0xA4D0) || (code >= 0xAC00 && code < 0xD7A4) ||
      (code >= 0xF900 && code < 0xFB00) || (code >= 0xFE30 && code < 0xFE70) || (code >= 0xFF00 && code < 0xFF61) ||
      (code >= 0xFFE0 && code < 0xFFE7) || (code >= 0x1F300 && code < 0x1FAFF) || (code >= 0x20000 && code < 0x3FFFE))
    return 2;
  // Whatever the ranges above do not list counts as one column.
  return 1;
}

namespace {

// Well-formed UTF-8 as it is, every other byte as its glyph; line feeds and tabs kept where they
// `layOut` the text.
std::string ConsoleText(std::string_view text, bool layOut) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 32 && c <= 126) || (layOut && (c == '\n' || c == '\t'))) {  // line ends and tabs only lay out
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = c >= 0x80 ? Utf8Length(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Only one byte is consumed, so reading picks up again at the very next one: in C3 41 the
      // first byte becomes a glyph and the A is kept.
      AppendUtf8(out, Cp437ToUnicode(c));
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return ConsoleText(text, true); }
std::string OneLineText(std::string_view text) { return ConsoleText(text, false); }

}  // namespace velk::platform
