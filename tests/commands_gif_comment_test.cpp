// GIF comments: the hint on the main screen and the ALT-S command with its full-screen text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/reporter.h"
#include "commands/picture_commands.h"
#include "graphics/show.h"
#include "graphics_show_support.h"
#include "ui/keys.h"

namespace velk {
namespace {

using namespace testing_support;

// Keeps a copy of the screen as it stood when the command first looked for a key.
class SnapshotConsole : public platform::HeadlessConsole {
 public:
  platform::CellBuffer seen;
  bool taken = false;
  // The copy is made before the base class answers, so it shows what the command had drawn while
  // the scripted key was still waiting. Later calls leave it alone; a test that runs a second
  // command and wants its screen must clear taken first.
  bool KeyWaiting() override {
    if (!taken) {
      seen = screen;
      taken = true;
    }
    return HeadlessConsole::KeyWaiting();
  }
};

// Comment extension bytes: the text cut into sub-blocks of `piece` bytes.
std::string CommentBlock(const std::string& text, size_t piece = 255) {
  std::string b = "\x21\xFE";
  for (size_t pos = 0; pos < text.size(); pos += piece) {
    size_t n = std::min(piece, text.size() - pos);
    // The length goes into one byte, so piece must not exceed 255. A 200-byte text with piece 100
    // gives two sub-blocks, each 64 hex followed by its 100 bytes.
    b += static_cast<char>(n);
    b += text.substr(pos, n);
  }
  // A sub-block of length zero ends the extension; without it a reader would take the next block's
  // bytes for more comment.
  b += '\0';
  return b;
}

// A small GIF with comment blocks before its first image and after it.
void WriteGif(const std::string& name, const std::string& before, const std::string& after = "") {
  ASSERT_EQ(WritePicture(name, 4, 4, 8, Solid({10, 20, 30})), 0);
  std::string b = ReadFile(name);
  ASSERT_GE(b.size(), 14u);
  // The 6-byte signature and the 7-byte screen descriptor come first. Bit 7 of byte 10 says that a
  // global colour table follows, and its low three bits n give 3 * 2^(n+1) bytes: n = 7 means 768,
  // so the first block would start at 781.
  size_t at = 13;
  if (static_cast<uint8_t>(b[10]) & 0x80) at += 3u << ((static_cast<uint8_t>(b[10]) & 7) + 1);
  ASSERT_EQ(b.back(), '\x3B');
  // Goes in just ahead of the 3B trailer, thus behind the image. As this lies past the colour
  // table, the offset in at still holds for the next insert.
  b.insert(b.size() - 1, after);
  b.insert(at, before);
  // Comment extensions belong to version 89a of the format, so the signature has to say so.
  b.replace(3, 3, "89a");
  WriteFile(name, b);
}

class GifCommentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto console = std::make_unique<SnapshotConsole>();
    // The raw pointer is taken before ownership moves to the platform layer; the tests script keys
    // and read the screen through it.
    console_ = console.get();
    platform::InstallConsole(std::move(console));
    SetRunMode(0);
    iMouse = 0;
    iScreen = kAltS;
    iGifFlag = 1;
    std::strcpy(szChosenGraphicFile, "c.gif");
    console_->screen.Clear();
  }
  void TearDown() override {
    szChosenGraphicFile[0] = 0;
    iGifFlag = 0;
    iScreen = 0;
  }
  std::string Row(const platform::CellBuffer& s, int row) { return s.RowText(row); }

  ScratchDir dir_;
  SnapshotConsole* console_ = nullptr;
};

TEST_F(GifCommentTest, HintWithoutAndWithMouse) {
  CheckGifFlag();
  EXPECT_EQ(Row(console_->screen, 5).substr(0, 23), "ALT-S to view comments ");
  EXPECT_EQ(console_->screen.At(5, 1).attr, 0x05);
  iGifFlag = 0;
  CheckGifFlag();
  EXPECT_EQ(Row(console_->screen, 5), std::string(80, ' '));

  iMouse = 1;
  iGifFlag = 1;
  CheckGifFlag();
  // RowText strings count from 0 while At counts columns from 1, so offset 62 is column 63, just
  // inside the frame whose corners stand in columns 62 and 73.
  EXPECT_EQ(Row(console_->screen, 22).substr(62, 10), " Comments ");
  EXPECT_EQ(console_->screen.At(22, 63).attr, 0x1F);
  EXPECT_EQ(console_->screen.At(21, 62).ch, 201);
  EXPECT_EQ(console_->screen.At(23, 73).ch, 188);
  EXPECT_EQ(Row(console_->screen, 21).substr(66, 3), "GIF");
  iGifFlag = 0;
  CheckGifFlag();
  for (int row = 21; row <= 23; ++row) EXPECT_EQ(Row(console_->screen, row).substr(61), std::string(19, ' '));
}

TEST_F(GifCommentTest, RefusalsAndNoComment) {
  szChosenGraphicFile[0] = 0;
  console_->keys = {'k'};
  GifCommentCommand();
  EXPECT_NE(Row(console_->seen, 8).find("You haven't chosen a graphic file yet."), std::string::npos);

  std::strcpy(szChosenGraphicFile, "a.bmp");
  iGifFlag = 0;
  console_->keys = {'k'};
  // Without this, seen would still hold the first refusal and the next check would read the wrong
  // message.
  console_->taken = false;
  GifCommentCommand();
  EXPECT_NE(Row(console_->seen, 8).find("The chosen graphic file is not a GIF."), std::string::npos);
  EXPECT_EQ(Row(console_->screen, 5), std::string(80, ' ')) << "the hint stays cleared";

  // No comment, or one only after the first image: the notice stands 2 seconds, then the hint.
  std::strcpy(szChosenGraphicFile, "c.gif");
  iGifFlag = 1;
  for (const std::string& after : {std::string(), CommentBlock("too late")}) {
    WriteGif("c.gif", "", after);
    // The console's own clock is compared, so the pause must come to exactly 2000. No key is
    // queued here, unlike for the refusals above.
    uint64_t before = console_->now;
    GifCommentCommand();
    EXPECT_EQ(console_->now - before, 2000u);
    EXPECT_EQ(Row(console_->screen, 8).find("There are no comments in this GIF."), std::string::npos)
        << "wiped after its pause";
    EXPECT_EQ(Row(console_->screen, 5).substr(0, 22), "ALT-S to view comments");
  }
}

TEST_F(GifCommentTest, TextFillsRowsOf78) {
  std::string comment;
  for (int i = 0; i < 200; ++i) comment += static_cast<char>('A' + i % 26);
  // A marker cell in an unusual colour, to show that the full-screen text gives back both
  // character and attribute.
  console_->screen.At(10, 10) = {'Z', 0x4E};
  // Sub-blocks of 100 bytes are joined into one text.
  WriteGif("c.gif", CommentBlock(comment, 100));
  console_->keys = {'k'};
  GifCommentCommand();
  const platform::CellBuffer& s = console_->seen;
  EXPECT_EQ(Row(s, 1), comment.substr(0, 78) + "  ");
  EXPECT_EQ(Row(s, 2), comment.substr(78, 78) + "  ");
  // 200 characters make rows of 78, 78 and 44. The sub-block boundary at 100 falls inside row 2
  // and must leave no trace there.
  EXPECT_EQ(Row(s, 3), comment.substr(156, 44) + std::string(36, ' '));
  EXPECT_EQ(Row(s, 4), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 1).attr, 0x0B);
  EXPECT_NE(Row(s, 25).find("Hit any key to continue."), std::string::npos);
  EXPECT_EQ(s.At(25, 29).attr, 0x8F);
  // The key ends it and the screen is as before.
  EXPECT_TRUE(console_->keys.empty());
  EXPECT_EQ(console_->screen.At(10, 10).ch, 'Z');
  EXPECT_EQ(console_->screen.At(10, 10).attr, 0x4E);
}

TEST_F(GifCommentTest, CarriageReturnsAndControlCharacters) {
  WriteGif("c.gif", CommentBlock("one\rtwo\nthree\x01\r\rend"));
  console_->keys = {'k'};
  GifCommentCommand();
  const platform::CellBuffer& s = console_->seen;
  EXPECT_EQ(Row(s, 1).substr(0, 4), "one ");
  // Only the carriage return starts a new row: the line feed and the 01 byte take up cells like
  // letters. The second of the two returns in a row leaves row 3 blank.
  EXPECT_EQ(Row(s, 2).substr(0, 11), std::string("two\nthree\x01", 10) + " ");
  EXPECT_EQ(Row(s, 3), std::string(80, ' '));
  EXPECT_EQ(Row(s, 4).substr(0, 4), "end ");
}

TEST_F(GifCommentTest, LastBlockBeforeTheImageCutAt1999) {
  std::string longer(2500, 'x');
  // Every seventh byte gets a changing letter, so text that is shifted or cut at the wrong place
  // would not compare equal.
  for (size_t i = 0; i < longer.size(); i += 7) longer[i] = static_cast<char>('a' + i % 26);
  WriteGif("c.gif", CommentBlock("an earlier block") + CommentBlock(longer));
  console_->keys = {'k'};
  GifCommentCommand();
  EXPECT_EQ(ReadGifComment("c.gif"), longer.substr(0, 1999));
  // Row 24 starts at character 23 * 78 = 1794, still within the 1999 kept.
  EXPECT_EQ(Row(console_->seen, 24), longer.substr(23 * 78, 78) + "  ");

  // Another file without comments never shows the text read before.
  WriteGif("c.gif", "");
  console_->taken = false;
  GifCommentCommand();
  EXPECT_EQ(ReadGifComment("c.gif"), "");
  EXPECT_EQ(Row(console_->screen, 5).substr(0, 22), "ALT-S to view comments");
}

}  // namespace
}  // namespace velk
