// The terminal input parser: byte sequences of each terminal family to the program's key codes,
// the ESC timing, mouse reports and UTF-8 text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_parser.h"

namespace velk::platform {
namespace {

std::vector<int> Keys(std::string_view bytes, KeyParser::Options options = {}) {
  std::vector<int> out;
  for (const InputEvent& e : ParseInput(bytes, options))
    out.push_back(e.type == InputEvent::Type::kKey ? e.key : -1);
  return out;
}

struct Case {
  const char* family;
  const char* bytes;
  std::vector<int> keys;
};

// What each family sends for the keys the program uses (and their neighbours).
const Case kCases[] = {
    // Plain bytes, the same everywhere.
    {"any", "a", {'a'}},
    {"any", "\x7f", {8}},
    {"any", "\x08", {8}},
    {"any", "\r", {13}},
    {"any", "\n", {13}},
    {"any", " ", {32}},
    {"any", "\t", {9}},
    {"any", "\x01", {1}},
    // xterm (and xterm-256color): SS3 for F1-F4 and, in keypad mode, the cursor keys.
    {"xterm", "\x1bOP", {359}},
    {"xterm", "\x1bOQ", {360}},
    {"xterm", "\x1bOR", {361}},
    {"xterm", "\x1bOS", {362}},
    {"xterm", "\x1b[15~", {363}},
    {"xterm", "\x1b[17~", {364}},
    {"xterm", "\x1b[18~", {365}},
    {"xterm", "\x1b[19~", {366}},
    {"xterm", "\x1b[20~", {367}},
    {"xterm", "\x1b[21~", {368}},
    {"xterm", "\x1b[23~", {433}},
    {"xterm", "\x1b[24~", {434}},
    {"xterm", "\x1bOA", {372}},
    {"xterm", "\x1bOB", {380}},
    {"xterm", "\x1bOC", {377}},
    {"xterm", "\x1bOD", {375}},
    {"xterm", "\x1b[A", {372}},
    {"xterm", "\x1b[B", {380}},
    {"xterm", "\x1b[C", {377}},
    {"xterm", "\x1b[D", {375}},
    {"xterm", "\x1bOH", {371}},
    {"xterm", "\x1bOF", {379}},
    {"xterm", "\x1b[H", {371}},
    {"xterm", "\x1b[F", {379}},
    {"xterm", "\x1b[2~", {382}},
    {"xterm", "\x1b[3~", {383}},
    {"xterm", "\x1b[5~", {373}},
    {"xterm", "\x1b[6~", {381}},
    {"xterm", "\x1b[Z", {315}},
    {"xterm", "\x1b[1;2P", {384}},   // SHIFT-F1
    {"xterm", "\x1b[1;5P", {394}},   // CTRL-F1
    {"xterm", "\x1b[1;3P", {404}},   // ALT-F1
    {"xterm", "\x1b[15;3~", {408}},  // ALT-F5
    {"xterm", "\x1b[1;3A", {452}},   // ALT-up
    {"xterm", "\x1b[1;5D", {415}},   // CTRL-left
    {"xterm", "\x1b[1;5C", {416}},   // CTRL-right
    {"xterm", "\x1b[1;2A", {372}},   // SHIFT-up is up
    {"xterm", "\x1b[3;5~", {447}},   // CTRL-DEL
    {"xterm", "\x1b[27;3;115~", {331}},  // modifyOtherKeys ALT-s
    {"xterm", "\x1bOM", {13}},           // keypad ENTER
    {"xterm", "\x1bOq", {'1'}},
    {"xterm", "\x1b[I\x1b[O", {}},       // focus reports
    {"xterm", "\x1b[200~ab\x1b[201~", {'a', 'b'}},  // bracketed paste
    {"xterm", "\x1b[?1;2c", {}},         // a device attributes reply
    // ALT as an ESC prefix (xterm with metaSendsEscape, tmux, screen, the Linux console).
    {"alt", "\x1bs", {331}},
    {"alt", "\x1bS", {331}},
    {"alt", "\x1b" "d", {332}},
    {"alt", "\x1b" "c", {346}},
    {"alt", "\x1bv", {347}},
    {"alt", "\x1bp", {325}},
    {"alt", "\x1bq", {316}},
    {"alt", "\x1bm", {350}},
    {"alt", "\x1b" "1", {420}},
    {"alt", "\x1b" "6", {425}},
    {"alt", "\x1b" "0", {429}},
    {"alt", "\x1b!", {420}},
    {"alt", "\x1b\x7f", {314}},
    {"alt", "\x1b\r", {328}},
    {"alt", "\x1b\x1b[A", {452}},      // rxvt's ALT-up: ESC before the sequence
    {"alt", "\x1b\x01", {27, 1}},      // no ALT code: ESC, then the key
    // screen and tmux (screen-256color, tmux-256color).
    {"screen", "\x1b[1~", {371}},
    {"screen", "\x1b[4~", {379}},
    {"screen", "\x1bOP", {359}},
    {"screen", "\x1b[15~", {363}},
    {"screen", "\x1bOA", {372}},
    {"screen", "\x1b[3~", {383}},
    // The Linux console.
    {"linux", "\x1b[[A", {359}},
    {"linux", "\x1b[[B", {360}},
    {"linux", "\x1b[[C", {361}},
    {"linux", "\x1b[[D", {362}},
    {"linux", "\x1b[[E", {363}},
    {"linux", "\x1b[17~", {364}},
    {"linux", "\x1b[1~", {371}},
    {"linux", "\x1b[4~", {379}},
    {"linux", "\x1b[A", {372}},
    {"linux", "\x1b[G", {376}},  // keypad 5 without NumLock
    // rxvt.
    {"rxvt", "\x1b[11~", {359}},
    {"rxvt", "\x1b[14~", {362}},
    {"rxvt", "\x1b[7~", {371}},
    {"rxvt", "\x1b[8~", {379}},
    {"rxvt", "\x1b[11^", {394}},
    {"rxvt", "\x1bOa", {441}},  // CTRL-up
    {"rxvt", "\x1b[d", {375}},  // SHIFT-left
    // kitty's keyboard protocol.
    {"kitty", "\x1b[115;3u", {331}},
    {"kitty", "\x1b[27u", {27}},
    {"kitty", "\x1b[13u", {13}},
    // Several keys in one read, as a fast typist or a paste delivers them.
    {"any", "ab\x1bOP\x1b[Ac", {'a', 'b', 359, 372, 'c'}},
};

TEST(KeyParser, SequencesOfEachTerminalFamily) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Keys(c.bytes), c.keys) << c.family << " bytes \"" << testing::PrintToString(std::string(c.bytes))
                                     << "\"";
  }
}

TEST(KeyParser, LoneEscIsEscOnceTheTimeoutHasPassed) {
  KeyParser p(KeyParser::Options{true, false, 40});
  p.Feed(0x1b, 1000);
  p.Tick(1039);
  EXPECT_FALSE(p.HasEvent());
  EXPECT_TRUE(p.Holding());
  EXPECT_EQ(p.Deadline(), 1040u);
  p.Tick(1040);
  ASSERT_TRUE(p.HasEvent());
  EXPECT_EQ(p.Pop().key, 27);
  EXPECT_FALSE(p.Holding());
}

TEST(KeyParser, EscThenALetterTellsAltFromTwoKeysByTheGap) {
  KeyParser p(KeyParser::Options{true, false, 40});
  p.Feed(0x1b, 0);
  p.Feed('s', 5);  // together: ALT-S
  ASSERT_TRUE(p.HasEvent());
  EXPECT_EQ(p.Pop().key, 331);

  p.Feed(0x1b, 100);
  p.Feed('s', 200);  // a user's ESC, then an s
  ASSERT_TRUE(p.HasEvent());
  EXPECT_EQ(p.Pop().key, 27);
  ASSERT_TRUE(p.HasEvent());
  EXPECT_EQ(p.Pop().key, 's');
}

TEST(KeyParser, TwoEscapesInARowAreTwoEscKeys) {
  EXPECT_EQ(Keys("\x1b\x1b"), (std::vector<int>{27, 27}));
  EXPECT_EQ(Keys("\x1b\x1b\x1b"), (std::vector<int>{27, 27, 27}));
}

TEST(KeyParser, SequenceCutShortIsDroppedOrMeansAlt) {
  EXPECT_EQ(Keys("\x1b["), (std::vector<int>{326}));  // ALT-[ sends just ESC [
  EXPECT_EQ(Keys("\x1bO"), (std::vector<int>{324}));  // ALT-O
  EXPECT_EQ(Keys("\x1b[1;"), (std::vector<int>{}));
  // A control byte inside a sequence ends it and counts on its own.
  EXPECT_EQ(Keys("\x1b[1\r"), (std::vector<int>{13}));
  // An overlong parameter string does not overflow anything and still ends at its final byte.
  EXPECT_EQ(Keys("\x1b[" + std::string(200, '1') + "~x"), (std::vector<int>{'x'}));
}

// A terminal's own strings (replies to queries, titles) are no keys, however they end; the same
// introducers alone are still ALT keys, and an ESC inside a string starts what follows.
TEST(KeyParser, TerminalStringsAreSwallowed) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"a device-control reply", "\x1bP1+r544e=787465726d\x1b\\x", {'x'}},
      {"a title ended by BEL", "\x1b]2;title\x07y", {'y'}},
      {"a title ended by ESC \\", "\x1b]11;rgb:0000/0000/0000\x1b\\y", {'y'}},
      {"an application string", "\x1b_Gi=1;OK\x1b\\z", {'z'}},
      {"a privacy message", "\x1b^secret\x1b\\z", {'z'}},
      {"a string cut by a key sequence", "\x1bPab\x1b[A", {372}},
      {"ALT-P alone, the print key", "\x1bP", {AltKey('p')}},
      {"ALT-] alone", "\x1b]", {327}},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.bytes), c.keys) << c.what;
}

TEST(KeyParser, Utf8TextBecomesCodePage437) {
  EXPECT_EQ(Keys("\xc3\xa9"), (std::vector<int>{130}));          // é
  EXPECT_EQ(Keys("\xc3\xbc" "a"), (std::vector<int>{129, 'a'}));  // ü
  EXPECT_EQ(Keys("\xe2\x96\x88"), (std::vector<int>{219}));      // █
  EXPECT_EQ(Keys("\xe2\x82\xac"), (std::vector<int>{}));         // € has no CP437 byte
  EXPECT_EQ(Keys("\xc3" "a"), (std::vector<int>{'a'}));          // a broken character is dropped
  EXPECT_EQ(Keys("\x80\xff"), (std::vector<int>{}));
  // Without UTF-8: Latin-1 bytes, or ALT by the meta bit.
  EXPECT_EQ(Keys("\xe9", {false, false, 40}), (std::vector<int>{130}));
  EXPECT_EQ(Keys("\xf3", {false, true, 40}), (std::vector<int>{331}));
}

TEST(KeyParser, MouseReports) {
  using A = InputEvent::Action;
  struct MouseCase {
    const char* bytes;
    std::vector<InputEvent> events;
  };
  const MouseCase cases[] = {
      // SGR (1006): press and release of the left button at column 10, row 5.
      {"\x1b[<0;10;5M\x1b[<0;10;5m",
       {InputEvent::Mouse(A::kPress, 1, 5, 10), InputEvent::Mouse(A::kRelease, 1, 5, 10)}},
      {"\x1b[<2;80;25M", {InputEvent::Mouse(A::kPress, 2, 25, 80)}},  // right
      {"\x1b[<1;1;1M", {InputEvent::Mouse(A::kPress, 4, 1, 1)}},      // middle
      {"\x1b[<35;3;4M", {InputEvent::Mouse(A::kMotion, 0, 4, 3)}},    // motion, no button
      {"\x1b[<32;3;4M", {InputEvent::Mouse(A::kMotion, 1, 4, 3)}},    // drag with the left
      {"\x1b[<64;3;4M", {InputEvent::Mouse(A::kWheel, 1, 4, 3)}},
      // X10 (1000): 32 added to button and cell; a release does not say which button.
      {"\x1b[M *%\x1b[M#*%", {InputEvent::Mouse(A::kPress, 1, 5, 10), InputEvent::Mouse(A::kRelease, 0, 5, 10)}},
      // urxvt (1015).
      {"\x1b[32;10;5M", {InputEvent::Mouse(A::kPress, 1, 5, 10)}},
      // Broken reports give nothing.
      {"\x1b[<0;10M", {}},
      {"\x1b[<0;0;0M", {}},
  };
  for (const MouseCase& c : cases) {
    auto got = ParseInput(c.bytes);
    EXPECT_EQ(std::vector<InputEvent>(got.begin(), got.end()), c.events)
        << testing::PrintToString(std::string(c.bytes));
  }
}

}  // namespace
}  // namespace velk::platform
