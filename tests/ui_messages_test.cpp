// Message boxes, the error log of the command-line modes and the input box.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/keys.h"
#include "ui/messages.h"
#include "ui/screen.h"
#include "ui_support.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Keeps a copy of the screen as it was each time a key was asked for (the box while it waits).
class SnapshotConsole : public platform::HeadlessConsole {
 public:
  bool KeyWaiting() override {
    snapshot = screen;
    return HeadlessConsole::KeyWaiting();
  }
  int ReadKey() override {
    snapshot = screen;
    return HeadlessConsole::ReadKey();
  }
  platform::CellBuffer snapshot;
};

class Messages : public UiTest {
 protected:
  SnapshotConsole& UseSnapshots() {
    auto owned = std::make_unique<SnapshotConsole>();
    SnapshotConsole& ref = *owned;
    platform::InstallConsole(std::move(owned));
    console = &ref;
    return ref;
  }
  static std::string Row(const platform::CellBuffer& s, int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(s.At(row, c).ch);
    return out;
  }
};

TEST_F(Messages, ErrorBoxLayoutForASixtyCharacterText) {
  SnapshotConsole& con = UseSnapshots();
  std::string text(60, 'e');
  con.keys = {'x'};
  ErrorMessage(text);
  const platform::CellBuffer& s = con.snapshot;
  EXPECT_EQ(con.bells, 1);
  EXPECT_EQ(Row(s, 8, 10, 69), text);
  EXPECT_EQ(s.At(8, 9).ch, ' ');
  EXPECT_EQ(s.At(8, 10).attr, 0x0E);
  EXPECT_EQ(s.At(7, 2).ch, 0xC9);
  EXPECT_EQ(s.At(7, 2).attr, 0x0C);
  EXPECT_EQ(Row(s, 7, 38, 43), "ERROR!");
  EXPECT_EQ(s.At(9, 79).ch, 0xBC);
  EXPECT_EQ(Row(s, 11, 28, 51), "Hit any key to continue.");
  EXPECT_EQ(s.At(11, 28).attr, 0x8F);  // white, blinking
  EXPECT_EQ(iScreen, -1);
  // Answered: the box is gone, iScreen stays -1 for the main loop to reset.
  EXPECT_EQ(Text(8, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Text(7, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(con.keys.empty());
}

// A text wider than the box (a long path) keeps its beginning and its end, where the problem is
// named, and leaves the frame whole; a text that fits is shown as it is.
TEST_F(Messages, TextsWiderThanTheBoxAreShortenedInTheMiddle) {
  SnapshotConsole& con = UseSnapshots();
  const std::string path = "/home/user/" + std::string(90, 'd') + "/pics.vlk";
  con.keys = {'x'};
  ErrorMessage(path + " already exists.");
  const platform::CellBuffer& s = con.snapshot;
  EXPECT_EQ(s.At(8, 2).ch, 0xBA);  // the frame
  EXPECT_EQ(s.At(8, 79).ch, 0xBA);
  EXPECT_EQ(s.At(8, 78).ch, ' ');
  // The path loses its middle folder, never a part of a name; the sentence stays whole.
  EXPECT_EQ(Row(s, 8, 3, 76), std::string(17, ' ') + "/home/user/.../pics.vlk already exists." + std::string(18, ' '));

  std::string fits(74, 'f');
  InfoMessage(fits, 0);
  EXPECT_EQ(Text(8, 3, 76), fits);
  EXPECT_EQ(Text(8, 2, 2), "\xBA");
}

// Names as Linux has them show as themselves in every box, not as their bytes' glyphs.
TEST_F(Messages, NamesInTheBoxesShowAsThemselves) {
  SnapshotConsole& con = UseSnapshots();
  InfoMessage("caf\xC3\xA9.bmp written (308,278 bytes).", 0);
  EXPECT_NE(con.screen.RowUtf8(8).find(" caf\xC3\xA9.bmp written (308,278 bytes). "), std::string::npos)
      << con.screen.RowUtf8(8);
  con.keys = {'n'};
  EXPECT_FALSE(AskYesNo("\xE6\xBC\xA2\xE5\xAD\x97.gif exists. Replace it? Y/N"));
  EXPECT_NE(con.snapshot.RowUtf8(8).find(" \xE6\xBC\xA2\xE5\xAD\x97.gif exists. Replace it? Y/N "), std::string::npos)
      << con.snapshot.RowUtf8(8);
  con.keys = {'x'};
  ErrorMessage("Can't open na\xC3\xAFve art.bmp.");
  EXPECT_NE(con.snapshot.RowUtf8(8).find(" Can't open na\xC3\xAFve art.bmp. "), std::string::npos)
      << con.snapshot.RowUtf8(8);
}

TEST_F(Messages, ErrorBoxWithMouseIsAnsweredByAClickAnywhere) {
  SnapshotConsole& con = UseSnapshots();
  iMouse = 1;
  con.Click(20, 70);
  ErrorMessage("Can't open cat.gif.");
  EXPECT_EQ(Row(con.snapshot, 11, 18, 60), "Hit any key or click the mouse to continue.");
  EXPECT_TRUE(con.mouse.empty());
  EXPECT_TRUE(con.keys.empty());  // the click's ESC is discarded, not left for the caller
}

TEST_F(Messages, ErrorBoxWaitsThroughIdlePolls) {
  SnapshotConsole& con = UseSnapshots();
  con.idlePollLimit = 50;  // nothing scripted: the Headless console answers ESC after 50 polls
  ErrorMessage("x");
  EXPECT_GE(con.now, 49u * 10);  // it was polled, with a pause between polls
}

TEST_F(Messages, InformationBox) {
  SnapshotConsole& con = UseSnapshots();
  InfoMessage("Extracting cat.gif ...", 0);  // stays on the screen for the caller
  EXPECT_EQ(Text(7, 2, 2), "\xC9");
  EXPECT_EQ(Attr(7, 2), 0x0A);
  EXPECT_EQ(Text(7, 36, 46), "INFORMATION");
  EXPECT_EQ(Text(8, 29, 50), "Extracting cat.gif ...");
  EXPECT_EQ(Attr(8, 29), 0x0E);
  EXPECT_EQ(con.now, 0u);
  EXPECT_GE(con.presents, 1);  // shown at once, while the caller works

  InfoMessage("Done.", 1);  // two seconds on the virtual clock, then wiped
  EXPECT_EQ(con.now, 2000u);
  EXPECT_EQ(Text(8, 1, 80), std::string(80, ' '));
  EXPECT_EQ(con.bells, 0);
}

TEST_F(Messages, FixedTexts) {
  SnapshotConsole& con = UseSnapshots();
  con.keys = {'x', 'x'};
  CantOpen("cat.gif");
  EXPECT_EQ(Row(con.snapshot, 8, 30, 48), "Can't open cat.gif.");
  CantDisplay("big.jpg");
  EXPECT_EQ(Row(con.snapshot, 8, 17, 62), "Velk can't display big.jpg on your video card.");
}

class CommandLineMessages : public CommandLineUiTest {
 protected:
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(CommandLineMessages, ErrorsGoToTheLogAndOneLineToStderr) {
  Fill('.', 0x1F);
  testing::internal::CaptureStderr();
  ErrorMessage("Can't open a.gif.");
  ErrorMessage("Can't open b.gif.");
  ErrorMessage("Velk can't display c.gif on your video card.");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string("Error detected(details in velk.log)\n") +
                     "Error detected(details in velk.log)\n" + "Error detected(details in velk.log)\n");
  EXPECT_EQ(Slurp("velk.log"),
            "Can't open a.gif.\nCan't open b.gif.\nVelk can't display c.gif on your video card.\n");
  EXPECT_EQ(console->bells, 3);
  EXPECT_EQ(Text(8, 1, 3), "...");  // no box is drawn
  EXPECT_EQ(iScreen, 0);
}

TEST_F(CommandLineMessages, LogIsOnlyAppended) {
  { std::ofstream("velk.log") << "earlier\n"; }
  testing::internal::CaptureStderr();
  ErrorMessage("later");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Slurp("velk.log"), "earlier\nlater\n");
  DeleteLog();
  EXPECT_FALSE(fs::exists("velk.log"));
}

TEST_F(CommandLineMessages, UnwritableLogStillReportsOnStderr) {
  fs::create_directory("velk.log");  // cannot be opened as a file
  testing::internal::CaptureStderr();
  ErrorMessage("lost");
  // The text the log could not take is not lost: it follows on the error output.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error detected(details in velk.log)\nvelk: lost (velk.log cannot be written)\n");
}

TEST_F(CommandLineMessages, NoticesGoToStdout) {
  testing::internal::CaptureStdout();
  InfoMessage("Converting cat.gif", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Converting cat.gif\n");
  EXPECT_EQ(console->now, 0u);  // no pause
}

class InputBoxTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Fill('.', 0x1F);
    std::memset(buffer, '#', sizeof buffer);
  }
  char buffer[32];
};

TEST_F(InputBoxTest, MaximumThenBackspace) {
  console->keys = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', kBackspace, kReturn};
  EXPECT_EQ(InputBox(10, 20, buffer, 8), kReturn);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(Text(10, 20, 28), "abcdefg .");  // the ninth letter never shown, the eighth erased
  EXPECT_EQ(Attr(10, 20), 0x70);             // black on light grey
  EXPECT_EQ(Attr(10, 27), 0x70);
  EXPECT_FALSE(screen().cursorVisible);      // hidden again at the end
  EXPECT_EQ(console->bells, 0);              // ignoring a key at the maximum makes no sound
}

TEST_F(InputBoxTest, ReturnOnAnEmptyEntrySoundsTheBellAndKeepsTheBuffer) {
  std::strcpy(buffer, "old.vlk");
  console->keys = {kReturn};
  EXPECT_EQ(InputBox(10, 20, buffer, 8), kReturn);
  EXPECT_STREQ(buffer, "old.vlk");
  EXPECT_EQ(console->bells, 1);
}

TEST_F(InputBoxTest, BackspaceWithNothingTypedDoesNothing) {
  console->keys = {kBackspace, kBackspace, 'x', kReturn};
  EXPECT_EQ(InputBox(10, 20, buffer, 8), kReturn);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(Text(10, 19, 21), ".x.");
}

TEST_F(InputBoxTest, EscEndsAtOnceWithoutTerminating) {
  console->keys = {'a', 'b', kEsc, 'c'};
  EXPECT_EQ(InputBox(10, 20, buffer, 8), kEsc);
  EXPECT_EQ(std::string(buffer, 3), "ab#");
  EXPECT_EQ(console->keys.size(), 1u);
}

// Extended keys type nothing: the arrows, Home and End move in the text, DEL removes a character.
TEST_F(InputBoxTest, ExtendedKeysEditTheTextInsteadOfTypingLetters) {
  struct Case {
    std::deque<int> keys;
    std::string text;
    int cursorColumn;  // where the cursor stands before RETURN
  } const cases[] = {
      {{kF1, kUp, kPgDn, kAltS, 'a', kIns}, "a", 21},
      {{'m', 'v', '.', 'v', 'l', kLeft, kLeft, kLeft, kDel, 'x'}, "mvxvl", 23},
      {{'b', 'c', kHome, 'a', kEnd, 'd'}, "abcd", 24},
      {{'a', 'b', kLeft, kLeft, kLeft, kBackspace, kRight, kRight, kRight, kDel, 'c'}, "abc", 23},
      {{'a', 'b', 'c', kLeft, kBackspace, kBackspace, kDel, 'z'}, "z", 21},
  };
  for (const Case& c : cases) {
    Fill('.', 0x1F);
    console->keys = c.keys;
    console->keys.push_back(kEsc);
    EXPECT_EQ(InputBox(10, 20, buffer, 8), kEsc);
    EXPECT_EQ(screen().cursorColumn, c.cursorColumn) << c.text;
    int end = 20 + static_cast<int>(c.text.size());
    EXPECT_EQ(Text(10, 20, end - 1), c.text);
    console->keys = c.keys;
    console->keys.push_back(kReturn);
    EXPECT_EQ(InputBox(10, 20, buffer, 8), kReturn);
    EXPECT_EQ(std::string(buffer), c.text);
  }
}

TEST_F(InputBoxTest, LineModeStartsAtTheCursorAndKeepsColours) {
  SetForeground(14);
  SetBackground(1);
  GotoXY(5, 30);
  bool visible = screen().cursorVisible = false;
  console->keys = {'h', 'i', kBackspace, kReturn};
  EXPECT_EQ(InputBox(-1, 0, buffer, 8), kReturn);
  EXPECT_STREQ(buffer, "h");
  EXPECT_EQ(Text(5, 30, 31), "hi");  // line mode does not blank the erased cell
  EXPECT_EQ(Attr(5, 30), 0x1E);
  EXPECT_EQ(screen().cursorVisible, visible);
  // RETURN on an empty entry in line mode ends it with an empty text and no bell.
  console->keys = {kReturn};
  EXPECT_EQ(InputBox(-1, 0, buffer, 8), kReturn);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(console->bells, 0);
}

}  // namespace
}  // namespace velk::test
