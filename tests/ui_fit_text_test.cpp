// Texts fitted to a width: paths lose folders from the middle, sentences whole words; what stays
// is never a different name.
#include <gtest/gtest.h>

#include "ui/fit_text.h"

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

}  // namespace
}  // namespace velk
