// Texts fitted to a width: paths lose folders from the middle, sentences whole words; what stays
// is never a different name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/natural_order.h"
#include "ui/fit_text.h"
#include "ui/screen.h"
#include "ui/text_cells.h"

namespace velk {
namespace {

// The width is an upper limit, not a target: whole folders go, so width 27 yields 25 characters.
// When even "/.../" and the name do not fit, the name itself is cut in the middle: at width 20, 8
// characters, three dots and 9 characters.
TEST(FitText, PathsLoseFoldersFromTheMiddleAndKeepTheirLastComponent) {
  struct Case {
    const char* path;
    size_t width;
    const char* shown;
  } const cases[] = {
      {"/home/ann/pictures/2024/summer", 30, "/home/ann/pictures/2024/summer"},  // fits
      {"/home/ann/pictures/2024/summer", 27, "/home/ann/.../2024/summer"},
      {"/home/ann/pictures/2024/summer", 22, "/home/.../2024/summer"},
      {"/home/ann/pictures/2024/summer", 14, "/.../summer"},
      {"/home/mv/archives/mv.vlk", 12, "/.../mv.vlk"},
      {"/home/ann/a-very-long-picture-name.gif", 20, "a-very-l...-name.gif"},  // the name alone
      {"relative/dir/and/file.bmp", 21, "relative/.../file.bmp"},
  };
  for (const Case& c : cases) {
    std::string shown = ShortenPath(c.path, c.width);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.width;
    // Also catches a table row whose expected text is itself too wide.
    EXPECT_LE(shown.size(), c.width);
  }
}

// A path is shortened first and the words around it stay. Without a path, whole words go from the
// middle: the second result has 37 characters, and keeping "maximum" would make 45, over 40. A
// single long word is cut inside, 4 + 3 + 4 = 11.
TEST(FitText, SentencesShortenTheirPathThenLoseWholeWords) {
  struct Case {
    std::string text;
    size_t width;
    std::string shown;
  } const cases[] = {
      {"Can't open /srv/pictures/holidays/2024/beach.gif.", 40, "Can't open /srv/.../2024/beach.gif."},
      {"The archive already has the maximum number of files(256).", 40,
       "The archive ... number of files(256)."},
      {"short", 10, "short"},
      {std::string(30, 'x'), 11, "xxxx...xxxx"},
  };
  for (const Case& c : cases) {
    std::string shown = FitText(c.text, c.width);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_LE(shown.size(), c.width);
  }
}

TEST(FitText, NamesLoseTheirMiddleAndKeepTheirExtensionInColumns) {
  struct Case {
    std::string name;
    size_t width;
    std::string shown;
  } const cases[] = {
      {"IMG_20240105_123456.jpg", 30, "IMG_20240105_123456.jpg"},
      {"IMG_20240105_123456.jpg", 19, "IMG_2024\u2026123456.jpg"},
      {"scan.final.version.tiff", 12, "scan\u2026on.tiff"},
      {"noextensionatallhere", 10, "noext\u2026here"},
      {"a.verylongextension", 10, "a.ver\u2026sion"},  // an extension too long to keep
      {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97.gif", 9, "\xE6\xBC\xA2\u2026\xE5\xAD\x97.gif"},  // never half
      {"cafe\xCC\x81-au-lait.gif", 11, "cafe\xCC\x81\u2026it.gif"},  // the accent stays on its e
  };
  for (const Case& c : cases) {
    std::string shown = FitName(c.name, c.width);
    EXPECT_EQ(shown, c.shown) << c.name << " in " << c.width;
    EXPECT_LE(TextColumns(shown), c.width) << c.name;
  }
}

TEST(FitText, NamesAreShownSafely) {
  struct Case {
    std::string name;
    std::string shown;
  } const cases[] = {
      {"caf\xC3\xA9.gif", "caf\xC3\xA9.gif"},          // UTF-8 as it is
      {"caf\xE9.gif", "caf\\xE9.gif"},                 // Latin-1: not UTF-8
      {"two\nlines\t.gif", "two\\x0Alines\\x09.gif"},  // control bytes
      {"\x1B[31mred.gif", "\\x1B[31mred.gif"},
      {"\xC2\x85next.gif", "\\xC2\\x85next.gif"},      // a C1 control
      {"gpj.\xE2\x80\xAE" "evil.gif", "gpj.\\u202Eevil.gif"},  // the direction mark that reverses
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.name), c.shown);
}

TEST(FitText, TitlesKeepTheirWordsWhole) {
  const std::string path = "/home/ann/archives/of/the/summer/my_archive_of_the_summer.vlk";
  for (const char* words : {"DELETE ARCHIVE FILES FROM ", "EXTRACT FILES FROM ", "ARCHIVE LIST FOR ", "ADD DESCRIPTIONS FOR "}) {
    for (size_t width : {30u, 45u, 64u, 100u}) {
      std::string title = FitTitle(words + path, width);
      EXPECT_EQ(title.rfind(words, 0), 0u) << title;
      EXPECT_LE(TextColumns(title), width) << title;
      if (width >= 45) EXPECT_EQ(title.substr(title.size() - 4), ".vlk") << title;
    }
  }
  EXPECT_EQ(FitTitle("VIEW FILES FROM /srv/Pictures/a.vlk", 60), "VIEW FILES FROM /srv/Pictures/a.vlk");
}

TEST(NaturalOrder, NumbersByValueCaseIgnoredTiesByCase) {
  std::vector<std::string> names = {"img10.jpg", "IMG2.jpg", "img2.jpg", "Cat.JPG", "cat.jpg", "b.gif",
                                    "img02.jpg", "..", "a.gif", "img1.jpg", "img9.jpg"};
  std::sort(names.begin(), names.end(), platform::NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "a.gif", "b.gif", "Cat.JPG", "cat.jpg", "img1.jpg", "IMG2.jpg",
                                             "img2.jpg", "img02.jpg", "img9.jpg", "img10.jpg"}));
  EXPECT_EQ(platform::NaturalCompare("same", "same"), 0);
  EXPECT_LT(platform::NaturalCompare("x99999999999999999999", "x100000000000000000000"), 0);  // no overflow
}

TEST(TextCells, WideCharactersTakeTheirColumnsAndAsciiStaysCodePage437) {
  platform::HeadlessConsole& console = platform::InstallHeadless();
  DisplayText(3, 1, "ab\xC3\xA9\xE6\xBC\xA2\xE2\x80\xA6" "e\xCC\x81!", 11, 0);
  const platform::CellBuffer& s = console.screen;
  EXPECT_EQ(s.At(3, 1).ch, 'a');
  EXPECT_EQ(s.At(3, 1).wide, 0);
  EXPECT_EQ(s.At(3, 3).ch, 0x82);  // é is code page 437's
  EXPECT_EQ(s.CellText(3, 4), "\xE6\xBC\xA2");  // 漢 and the cell it also takes
  EXPECT_EQ(s.At(3, 5).wide, platform::kWideTail);
  EXPECT_EQ(s.CellText(3, 6), "\xE2\x80\xA6");
  EXPECT_EQ(s.CellText(3, 7), "e\xCC\x81");  // the accent in its letter's cell
  EXPECT_EQ(s.At(3, 8).ch, '!');
  EXPECT_EQ(s.RowUtf8(3).substr(0, 14), "ab\xC3\xA9\xE6\xBC\xA2\xE2\x80\xA6" "e\xCC\x81!");
  // A two-column character does not fit on the last column; a plain write ends a wide cell.
  EXPECT_EQ(DisplayText(4, 80, "\xE6\xBC\xA2", 11, 0), 80);
  EXPECT_EQ(s.At(4, 80).wide, 0);
  console.screen.At(3, 4) = {'x', 0x07};
  EXPECT_EQ(s.CellText(3, 4), "x");
  EXPECT_EQ(s.CellText(3, 5), " ");
  platform::InstallHeadless();
}

// A message box's line: ASCII and code page bytes exactly as Display writes them; UTF-8 names as
// themselves, centred by the columns they take.
TEST(TextCells, BoxLinesShowNamesAsThemselvesCentredByTheirColumns) {
  auto row = [](int number) { return platform::InstallHeadless(), number; };
  auto screen = []() -> const platform::CellBuffer& { return platform::GetConsole().screen; };
  for (const std::string text : {"photo.bmp written (308,278 bytes).", "caf\x82 \xDB\xDB (code page bytes)"}) {
    Display(row(8), -1, text, 14, 0);
    const std::string before = screen().RowText(8);
    DisplayCentred(row(8), text, 14);
    EXPECT_EQ(screen().RowText(8), before) << text;
  }
  struct Case {
    std::string text;
    int column;  // where the text starts: (80 - its columns) / 2
  } cases[] = {
      {"caf\xC3\xA9.bmp written (308,278 bytes).", (80 - 33) / 2},
      {"\xE6\xBC\xA2\xE5\xAD\x97.gif exists. Replace it? Y/N", (80 - 32) / 2},
  };
  for (const Case& c : cases) {
    DisplayCentred(row(8), c.text, 14);
    EXPECT_EQ(screen().RowUtf8(8).substr(0, c.column - 1), std::string(c.column - 1, ' ')) << c.text;
    EXPECT_EQ(screen().RowUtf8(8).substr(c.column - 1, c.text.size()), c.text);
    EXPECT_EQ(screen().At(8, c.column).attr & 0x0F, 14);
  }
  // A line of a list of errors starts where it is told.
  DisplayLine(row(6), 4, cases[0].text, 14);
  EXPECT_EQ(screen().RowUtf8(6).substr(0, 3 + cases[0].text.size()), "   " + cases[0].text);
  platform::InstallHeadless();
}

}  // namespace
}  // namespace velk
