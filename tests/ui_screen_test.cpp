// The screen primitives against the cells they must leave on the 80x25 screen.
#include <functional>
#include <vector>

#include "ui_support.h"
#include "ui/screen.h"

namespace velk::test {
namespace {

// Code page 437 bytes of the drawing characters.
const std::string kTL = "\xC9", kTR = "\xBB", kBL = "\xC8", kBR = "\xBC", kH = "\xCD", kV = "\xBA";
const std::string kBlock = "\xDB";

// An n of zero or less gives an empty string. DrawBox's top edge is built from this: a box from
// column 27 to 56 has 56 - 27 - 1 = 28 horizontal pieces between its corners.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Neighbouring letters differ, so text drawn one column off or cut at the wrong end fails the
// comparison, which a run of one character would hide. After z the letters start again at a.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// One run of cells within a single row. Text that wraps needs an entry for each row, as "abcd"
// drawn at column 79 does: "ab" in row 1 and "cd" in row 2.
struct Expect {
  int row, column;
  std::string text;  // the cells from (row, column) on
  int attr;          // the attribute of each of them; -1: not checked
};

struct PrimitiveCase {
  const char* name;
  // Runs when the test reaches the case, not when the table is built, so it draws on the screen
  // and with the colours the test has just prepared.
  std::function<void()> draw;
  std::vector<Expect> cells;
};

// The screen starts as '.' in attribute 0x1F (white on blue), so that untouched cells show.
const std::vector<PrimitiveCase>& Cases() {
  static const std::vector<PrimitiveCase> cases = {
      {"centred text of 24 characters starts in column 28",
       [] { Display(3, -1, Letters(24), 14, 0); },
       {{3, 28, Letters(24), 0x0E}, {3, 27, ".", 0x1F}, {3, 52, ".", 0x1F}}},
      {"centred text of 80 characters fills its row",
       [] { Display(5, -1, Letters(80), 10, 0); },
       {{5, 1, Letters(80), 0x0A}, {4, 80, ".", 0x1F}, {6, 1, ".", 0x1F}}},
      {"centred text longer than a row stays on it",
       [] { Display(5, -1, Letters(85), 10, 0); },
       {{5, 1, Letters(80), 0x0A}, {6, 1, "....", 0x1F}}},
      {"centred text of 79 characters starts in column 1",
       [] { Display(5, -1, Letters(79), 10, 0); },
       {{5, 1, Letters(79), 0x0A}, {5, 80, ".", 0x1F}}},
      {"blinking text", [] { Display(2, 10, "Hi", 12, 1); }, {{2, 10, "Hi", 0x8C}}},
      {"a background takes the low three bits",
       [] { DisplayBackground(4, 5, "ab", 14, 15, 0); },
       {{4, 5, "ab", 0x7E}, {4, 7, ".", 0x1F}}},
      {"text past column 80 goes on in the next row",
       [] { Display(1, 79, "abcd", 7, 0); },
       {{1, 79, "ab", 0x07}, {2, 1, "cd", 0x07}, {2, 3, ".", 0x1F}}},
      {"text at the bottom right stops at the end of the screen",
       [] { Display(25, 79, "abcd", 7, 0); },
       {{25, 79, "ab", 0x07}, {1, 1, ".", 0x1F}}},
      {"error box frame and title",
       [] { DrawBox(12, 7, 2, 9, 79, "ERROR!"); },
       {{7, 1, ".", 0x1F},
        {7, 2, kTL + Repeat(kH, 35), 0x0C},
        {7, 38, "ERROR!", 0x0C},
        {7, 44, Repeat(kH, 35) + kTR, 0x0C},
        {8, 2, kV, 0x0C},
        {8, 3, Repeat(".", 76), 0x1F},
        {8, 79, kV, 0x0C},
        {9, 2, kBL + Repeat(kH, 76) + kBR, 0x0C},
        {9, 80, ".", 0x1F}}},
      {"box without a title",
       [] { DrawBox(10, 5, 27, 13, 56, ""); },
       {{5, 27, kTL + Repeat(kH, 28) + kTR, 0x0A}, {13, 27, kBL + Repeat(kH, 28) + kBR, 0x0A}}},
      {"title longer than the box starts left of it",
       [] { DrawBox(10, 5, 30, 7, 40, Letters(20)); },  // 30 + (10 - 20) / 2 + 1 = 26
       {{5, 25, ".", 0x1F}, {5, 26, Letters(20), 0x0A}, {5, 46, ".", 0x1F}, {6, 30, kV, 0x0A}}},
      {"title whose column works out as -1 is centred, as Display takes -1",
       [] { DrawBox(10, 5, 1, 7, 4, Letters(10)); },  // 1 + (3 - 10) / 2 + 1 = -1
       {{5, 35, Letters(10), 0x0A}}},
      {"title left of the screen loses the characters left of column 1",
       [] { DrawBox(10, 5, 1, 7, 3, "abcdef"); },  // 1 + (2 - 6) / 2 + 1 = 0
       {{5, 1, "bcdef", 0x0A}, {5, 6, ".", 0x1F}}},
      {"filled box two rows high has no fill",
       [] { DrawFilledBox(11, 9, 5, 10, 6, 20, ""); },
       {{5, 10, kTL + Repeat(kH, 9) + kTR, 0x0B}, {6, 10, kBL + Repeat(kH, 9) + kBR, 0x0B}, {7, 10, ".", 0x1F}}},
      {"filled box is filled with blocks in the fill colour",
       [] { DrawFilledBox(11, 9, 5, 10, 8, 20, "T"); },
       {{5, 10, kTL + Repeat(kH, 4) + "T" + Repeat(kH, 4) + kTR, 0x0B},
        {6, 10, kV, 0x0B},
        {6, 11, Repeat(kBlock, 9), 0x09},
        {7, 11, Repeat(kBlock, 9), 0x09},
        {7, 20, kV, 0x0B},
        {8, 10, kBL, 0x0B}}},
      {"list box buttons for rows 5 to 13",
       [] { AddButton(5, 27, 13, 56, 11); },
       {{5, 28, "[\xF0]", 0x0B}, {8, 56, "\x1E", 0x0B}, {9, 56, "\x1F", 0x0B}, {10, 56, ".", 0x1F}}},
      {"list box buttons for rows 7 to 13",
       [] { AddButton(7, 33, 13, 50, 11); },
       {{7, 34, "[\xF0]", 0x0B}, {9, 50, "\x1E", 0x0B}, {10, 50, "\x1F", 0x0B}, {8, 50, ".", 0x1F}}},
      {"WipeScreen clears the work area and keeps the status texts and the panel",
       [] {
         // The test has left background 1, so the current attribute is 0x1E here. The cleared
         // cells are expected as 0x0E: WipeScreen blanks on black but keeps the current
         // foreground.
         SetForeground(14);
         WipeScreen();
       },
       {{1, 1, Repeat(".", 44), 0x1F},
        {1, 45, Repeat(" ", 36), 0x0E},
        {2, 1, Repeat(".", 44), 0x1F},
        {2, 45, Repeat(" ", 36), 0x0E},
        {3, 1, Repeat(".", 49), 0x1F},
        {3, 50, Repeat(" ", 31), 0x0E},
        {4, 1, Repeat(".", 49), 0x1F},
        {4, 50, Repeat(" ", 31), 0x0E},
        {5, 1, Repeat(" ", 80), 0x0E},
        {13, 1, Repeat(" ", 80), 0x0E},
        {14, 1, Repeat(".", 80), 0x1F},
        {25, 1, Repeat(".", 80), 0x1F}}},
      {"XYChar and XYclreol write in the current attribute",
       [] {
         // Background 4 and foreground 15 combine to 4 * 16 + 15 = 0x4F. XYclreol from column 78
         // then covers the three cells 78 to 80 and leaves column 77 alone.
         SetBackground(4);
         SetForeground(15);
         XYChar(10, 5, 'Z');
         XYclreol(11, 78);
       },
       {{10, 5, "Z", 0x4F}, {10, 6, ".", 0x1F}, {11, 77, ".", 0x1F}, {11, 78, "   ", 0x4F}}},
  };
  return cases;
}

class ScreenPrimitives : public UiTest {};

TEST_F(ScreenPrimitives, CellsOfEachPrimitive) {
  for (const PrimitiveCase& c : Cases()) {
    // The framework runs the fixture's setup once for the whole test, so it is called again for
    // each row of the table.
    SetUp();
    Fill('.', 0x1F);
    // Foreground 7 on background 1 is 0x17, which differs from the 0x1F of the filled cells, so a
    // primitive that wrongly drew in the current colours would be noticed.
    SetForeground(7);
    SetBackground(1);
    c.draw();
    for (const Expect& e : c.cells) {
      // The last column is inclusive: 24 letters from column 28 are read as columns 28 to 51, and
      // the entries for 27 and 52 prove that the neighbours are untouched.
      EXPECT_EQ(Text(e.row, e.column, e.column + static_cast<int>(e.text.size()) - 1), e.text)
          << c.name << ": row " << e.row << " column " << e.column << "\n"
          << screen().ToText();
      if (e.attr < 0) continue;
      for (int i = 0; i < static_cast<int>(e.text.size()); ++i)
        EXPECT_EQ(Attr(e.row, e.column + i), e.attr)
            << c.name << ": attribute at row " << e.row << " column " << e.column + i;
    }
  }
}

TEST_F(ScreenPrimitives, CurrentAttributeRules) {
  SetBackground(2);
  // Adding 128 sets the blink bit: 0x80 for blink, 0x20 for background 2 and 0x0E for yellow make
  // 0xAE.
  SetForeground(14 + 128);
  EXPECT_EQ(CurrentAttribute(), 0xAE);  // blinking yellow on green
  SetBackground(15);                     // keeps foreground and blink; only the low three bits
  EXPECT_EQ(CurrentAttribute(), 0xFE);
  SetForeground(1);                      // keeps the background, drops the blink
  EXPECT_EQ(CurrentAttribute(), 0x71);
  Display(1, 1, "x", 12, 0);             // the primitive leaves its colours current
  EXPECT_EQ(CurrentAttribute(), 0x0C);
  // The frame is drawn in 11 and the inside in 9; the attribute left behind is that of the fill,
  // on black.
  DrawFilledBox(11, 9, 5, 10, 8, 20, "");
  EXPECT_EQ(CurrentAttribute(), 0x09);
}

TEST_F(ScreenPrimitives, SaveAndRestoreTheWholeScreen) {
  Fill('.', 0x1F);
  Display(1, 1, "first", 14, 0);
  Display(25, 76, "last!", 12, 1);
  SaveScreen();
  // The copy holds two bytes a cell, character then attribute, row by row. A cell starts at ((row
  // - 1) * 80 + column - 1) * 2, so row 25, column 80 is at 3998 and row 2, column 1 at 160.
  EXPECT_EQ(ScreenContents[0], 'f');
  EXPECT_EQ(ScreenContents[1], 0x0E);
  EXPECT_EQ(ScreenContents[3998], '!');
  EXPECT_EQ(ScreenContents[3999], 0x8C);
  EXPECT_EQ(ScreenContents[2 * 80], '.');
  EXPECT_EQ(ScreenContents[2 * 80 + 1], 0x1F);
  auto before = screen().cells;
  // The box spans all 25 rows and 80 columns, so no cell can match the earlier copy merely because
  // it was never overwritten.
  DrawFilledBox(12, 4, 1, 1, 25, 80, "over");
  RestoreScreen();
  EXPECT_TRUE(screen().cells == before);
  // A second save replaces the first copy.
  Display(1, 1, "again", 10, 0);
  SaveScreen();
  EXPECT_EQ(ScreenContents[0], 'a');
}

TEST_F(ScreenPrimitives, CursorShapeRoundTrip) {
  EXPECT_TRUE(screen().cursorVisible);
  CursorOff();
  // CursorOff stores the present shape in iCursor and CursorOn puts that shape back. There is one
  // saved value and no counter, so the calls must alternate.
  EXPECT_EQ(iCursor, 0x0607);
  EXPECT_FALSE(screen().cursorVisible);
  CursorOn();
  EXPECT_TRUE(screen().cursorVisible);
  EXPECT_EQ(screen().cursorShape, 0x0607);
  // Hidden twice: the second CursorOff saves the hidden shape, so CursorOn leaves it hidden.
  CursorOff();
  CursorOff();
  EXPECT_EQ(iCursor, 0x2000);
  CursorOn();
  EXPECT_FALSE(screen().cursorVisible);
}

// Records every change of the mouse cursor's visibility.
class RecordingConsole : public platform::HeadlessConsole {
 public:
  // Notes the request before passing it on; without the call to the base class the show counter
  // and the visible flag checked below would not move.
  void SetMouseCursorVisible(bool visible) override {
    changes.push_back(visible);
    HeadlessConsole::SetMouseCursorVisible(visible);
  }
  // One entry for each call, true for show, whether or not the visibility really changed.
  std::vector<bool> changes;
};

TEST_F(ScreenPrimitives, MouseCursorHideAndShowNest) {
  auto owned = std::make_unique<RecordingConsole>();
  // InstallConsole takes over the ownership, so the reference is taken before the move and serves
  // for every later check.
  RecordingConsole& rec = *owned;
  platform::InstallConsole(std::move(owned));
  iMouse = 1;
  EXPECT_EQ(rec.mouseShowCount, -1);  // hidden after detection
  MouseCursor(1);
  EXPECT_TRUE(rec.mouseCursorVisible);
  MouseCursor(1);  // a show never raises the counter above 0
  EXPECT_EQ(rec.mouseShowCount, 0);
  // The cursor shows only when the counter is at 0. From 0 two hides give -2, the first show gives
  // -1, still hidden, and the second gives 0.
  MouseCursor(0);
  MouseCursor(0);
  MouseCursor(1);
  EXPECT_FALSE(rec.mouseCursorVisible);  // two hides need two shows
  MouseCursor(1);
  EXPECT_TRUE(rec.mouseCursorVisible);

  // The drawing primitives hide the cursor while they draw and show it again.
  rec.changes.clear();
  Display(3, 3, "x", 7, 0);
  // Order matters as well as number: the hide has to come before the cells are written and the
  // show after them.
  EXPECT_EQ(rec.changes, (std::vector<bool>{false, true}));
  rec.changes.clear();
  DrawFilledBox(11, 9, 5, 10, 8, 20, "title");
  // Only the first request and the final state are fixed here, so the box may hide and show the
  // cursor several times in between.
  EXPECT_FALSE(rec.changes.empty());
  EXPECT_FALSE(rec.changes.front());
  EXPECT_TRUE(rec.mouseCursorVisible);
  EXPECT_EQ(rec.mouseShowCount, 0);
  // SaveScreen leaves it hidden, RestoreScreen shows it again.
  SaveScreen();
  // A save and a restore form a pair for the mouse cursor too: a SaveScreen without its
  // RestoreScreen leaves the counter one too low.
  EXPECT_FALSE(rec.mouseCursorVisible);
  RestoreScreen();
  EXPECT_TRUE(rec.mouseCursorVisible);
  // XYChar, XYclreol and the text cursor leave the mouse alone.
  rec.changes.clear();
  XYChar(1, 1, 'a');
  XYclreol(2, 1);
  CursorOff();
  CursorOn();
  EXPECT_TRUE(rec.changes.empty());
  // Without a mouse the primitives never touch it.
  iMouse = 0;
  Display(3, 3, "x", 7, 0);
  WipeScreen();
  SaveScreen();
  RestoreScreen();
  // The list was already empty before iMouse became 0, so this also proves that none of the four
  // calls above asked for a hide or a show.
  EXPECT_TRUE(rec.changes.empty());
}

TEST_F(ScreenPrimitives, BellSoundsAndWaits300Milliseconds) {
  Bell();
  EXPECT_EQ(console->bells, 1);
  // The wait is counted on the console's virtual clock, in milliseconds.
  EXPECT_EQ(console->now, 300u);
}

TEST_F(ScreenPrimitives, TeletypeOutput) {
  Fill('.', 0x1F);
  SetForeground(7);
  SetBackground(0);
  GotoXY(14, 1);
  TeletypeWrite("Percent done: 5\nPercent done: 15\n");
  // The text has 15 characters; the dot in column 16 shows that a newline does not clear the rest
  // of its row.
  EXPECT_EQ(Text(14, 1, 16), "Percent done: 5.");
  EXPECT_EQ(Text(15, 1, 17), "Percent done: 15.");
  EXPECT_EQ(Attr(14, 1), 0x07);
  // Each newline goes down a row and back to column 1, so two of them lead from row 14 to row 16.
  EXPECT_EQ(screen().cursorRow, 16);
  EXPECT_EQ(screen().cursorColumn, 1);
  // Carriage return, backspace and tab.
  TeletypeWrite("abc\rX\tY\bZ");
  EXPECT_EQ(Text(16, 1, 10), "Xbc.....Z.");
  // At the bottom the screen scrolls up.
  Display(25, 1, "bottom", 7, 0);
  GotoXY(25, 79);
  // The screen scrolls twice: once because the text runs past column 80 after "wx", once for the
  // newline after "yz". That takes "bottom" from row 25 to row 23.
  TeletypeWrite("wxyz\n");
  EXPECT_EQ(Text(23, 1, 6), "bottom");
  EXPECT_EQ(Text(23, 79, 80), "wx");
  // The blank after "yz" comes from the scroll, which brings in rows of spaces and not of the dots
  // the screen was filled with.
  EXPECT_EQ(Text(24, 1, 3), "yz ");
  EXPECT_EQ(Text(25, 1, 80), Repeat(" ", 80));
  EXPECT_EQ(screen().cursorRow, 25);
}

}  // namespace
}  // namespace velk::test
