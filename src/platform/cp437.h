// Code page 437: the character set of the PC text screen, as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::platform {

// The Unicode code point of a code page 437 byte. Bytes 0-31 and 127 map to their screen glyphs
// (☺ ☻ ♥ ... ⌂), never to control characters, so no byte can act on a terminal.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte of a Unicode character typed on a terminal, or 0 when the code page has
// none. Printable ASCII is itself; the glyphs of the control bytes are not taken back (a typed ☺
// is not CTRL-A).
int Cp437FromUnicode(char32_t code);

// The UTF-8 form of one code page 437 byte.
std::string Cp437ToUtf8(uint8_t byte);

// Text from outside (archive names, descriptions, comments) made safe for a terminal: bytes 32-126
// pass as they are, every other byte becomes its code page 437 glyph in UTF-8.
std::string SafeText(std::string_view text);

// Text for a line on the console or in the log that may hold names from the file system: well-formed
// UTF-8 passes as it is (such names show as the terminal shows them), and so do line feeds and
// tabs, but no other byte may act on a terminal: control bytes, DEL, the C1 controls and bytes
// that are not UTF-8 become their code page 437 glyphs. Text that SafeText made passes unchanged.
std::string TerminalText(std::string_view text);

// A name (or a description) from outside as one piece of one line on the console: as TerminalText,
// but a line feed or a tab is its code page 437 glyph too.
std::string OneLineText(std::string_view text);

// UTF-8, one character at a time. DecodeUtf8 reads the well-formed character at `*at` (shortest
// form, no surrogates, no C1 controls, at most U+10FFFF) and moves past it; it returns -1 and moves
// past one byte when there is none there.
int32_t DecodeUtf8(std::string_view text, size_t* at);
void AppendUtf8(std::string& out, char32_t code);

// How many terminal columns a character takes, as a UTF-8 terminal counts them (wcwidth in a
// UTF-8 locale, whatever the program's locale): 1 or 2, 0 for a combining mark, -1 for a control.
int CharColumns(char32_t code);

}  // namespace velk::platform
