// Names from the file system on the console and in the log of the command-line modes: no byte of a
// name may act on the terminal, while well-formed UTF-8 names show as they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "ui_support.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// True when `text` holds a byte that a terminal could take as a control: C0, DEL, a raw C1 byte
// or a UTF-8 encoded C1 control.
bool HasControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 32 && c != '\n' && c != '\t') || c == 127) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

TEST(TerminalText, ControlsBecomeGlyphsAndUtf8Passes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain name.gif", "plain name.gif"},
      {"\x1b[31mred.gif", "\u2190[31mred.gif"},        // ESC
      {"b\x07\x01x.gif", "b\u2022\u263Ax.gif"},        // BEL, CTRL-A
      {"over\rwrite", "over\u266Awrite"},               // CR would hide what came before
      {"Printer Error(1)\n", "Printer Error(1)\n"},     // line feeds and tabs only lay out
      {"a\tb", "a\tb"},
      {"del\x7f", "del\u2302"},                        // DEL
      {"\xc3\xbcn\xc3\xaf" "c.gif", "\xc3\xbcn\xc3\xaf" "c.gif"},  // well-formed UTF-8: as it is
      {"\xe2\x86\x90 and \xf0\x9f\x98\x80", "\xe2\x86\x90 and \xf0\x9f\x98\x80"},
      {"csi\x9b" "31m", "csi\u00A2" "31m"},            // a raw C1 CSI byte
      {"c1\xc2\x9b" "31m", "c1\u252C\u00A2" "31m"},    // a UTF-8 encoded C1 CSI
      {"cut\xc3", "cut\u251C"},                        // a sequence cut off at the end
      {"over\xc0\xaf", "over\u2514\u00BB"},            // an overlong form
  };
  for (const Case& c : cases) {
    std::string out = platform::TerminalText(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_FALSE(HasControl(out)) << c.in;
    EXPECT_EQ(platform::TerminalText(out), out) << c.in;  // a second pass changes nothing
  }
  // What SafeText made (the archive's names) passes unchanged.
  std::string safe = platform::SafeText("\x1b]0;x\x07\x82");
  EXPECT_EQ(platform::TerminalText(safe), safe);
}

// A name stays one piece of one line: its line feeds and tabs are glyphs too, the rest as above.
TEST(TerminalText, OneLineTextKeepsANameOnItsLine) {
  EXPECT_EQ(platform::OneLineText("new\nline\t.gif"), "new\u25D9line\u25CB.gif");
  EXPECT_EQ(platform::OneLineText("caf\xc3\xa9\x1b.gif"), "caf\xc3\xa9\u2190.gif");
  EXPECT_EQ(platform::OneLineText("bad\xe9"), "bad\u0398");
}

using ConsoleMessageNames = test::CommandLineUiTest;

TEST_F(ConsoleMessageNames, NamesWithControlBytesNeverReachTheTerminal) {
  const std::string name = "a\x1b]0;owned\x07.gif";
  testing::internal::CaptureStdout();
  InfoMessage("Converting " + name + " to a.pcx ...", 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Converting a\u2190]0;owned\u2022.gif to a.pcx ...\n");

  testing::internal::CaptureStderr();
  ErrorMessage("Can't open " + name + ".");
  testing::internal::GetCapturedStderr();
  std::ifstream in("velk.log", std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "Can't open a\u2190]0;owned\u2022.gif.\n");  // the log is read with cat
}

}  // namespace
}  // namespace velk
