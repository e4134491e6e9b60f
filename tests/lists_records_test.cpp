/*
 * Checks how file records are ordered and printed: numbers with thousands separators, sorting by
 * name, and complete list lines. The sort works on a local array, while the line builder takes an
 * index into the global CurrentArchive, so that test must fill the entries before it asks for a
 * line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "lists/records.h"
#include "state/globals.h"

using namespace velk;

TEST(SprintfComma, Table) {
  // Padding fills 11 characters and a minus sign goes in front of them, so -1234 takes 12. Only
  // the last two groups of three are split off, which leaves 2147 whole in 2147,483,647.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "          0"},
      {100, "        100"},
      {999, "        999"},
      {1000, "      1,000"},
      {12345, "     12,345"},
      {1000000, "  1,000,000"},
      {1234567, "  1,234,567"},
      {1000001, "  1,000,001"},
      {999999999, "999,999,999"},
      {2147483647, "2147,483,647"},
      {-1234, "-      1,234"},
      {16777215, " 16,777,215"},
      {INT32_MIN, "-2147,483,648"},  // negated in 64 bits, so the most negative value prints too
  };
  for (const auto& c : cases) {
    char out[24];
    SprintfComma(out, c.value);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

namespace {
FileRecord Named(const char* name, int32_t size = 0) {
  FileRecord r;
  std::snprintf(r.szName, sizeof r.szName, "%s", name);
  r.lOldSize = size;
  return r;
}
}  // namespace

TEST(SortFiles, NameOrderAndStability) {
  // The sizes act as tags for the input order: the two a.tif records carry 2 and 5, so a swap of
  // equal names would show.
  FileRecord list[] = {Named("b.gif", 1), Named("a.tif", 2), Named("a.bmp", 3), Named("..", 4),
                       Named("a.tif", 5), Named("1.pcx", 6)};
  list[0].cMark = 1;
  SortFiles(list, 6);
  const char* names[] = {"..", "1.pcx", "a.bmp", "a.tif", "a.tif", "b.gif"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(list[i].szName, names[i]);
  // Whole records travel, and equal names keep their order.
  EXPECT_EQ(list[3].lOldSize, 2);
  EXPECT_EQ(list[4].lOldSize, 5);
  EXPECT_EQ(list[5].cMark, 1);
  EXPECT_EQ(list[5].lOldSize, 1);
}

TEST(SortFiles, BytesCompareUnsigned) {
  // As a signed char 0xE9 would be negative and sort before 'z'.
  FileRecord list[] = {Named("\xe9t\xe9.gif"), Named("zoo.gif")};
  SortFiles(list, 2);
  EXPECT_STREQ(list[0].szName, "zoo.gif");  // 0xE9 sorts after 'z'
}

TEST(CreateListLine, ColumnsSavingsAndMark) {
  CurrentArchive[0] = Named("a.bmp", 1000);
  CurrentArchive[0].lNewSize = 400;
  std::snprintf(CurrentArchive[0].szDescription, 21, "%s", "holiday");
  CurrentArchive[1] = Named("abcdefgh.tif", 1000);
  CurrentArchive[1].lNewSize = 1200;  // grown: shown as the old size, saving 0.0
  CurrentArchive[1].cMark = 1;
  CurrentArchive[2] = Named("empty.gif", 0);  // old size 0 saves nothing

  char line[80];
  // Saving is (1000 - 400) / 1000, printed as 60.0.
  CreateListLine(line, 0, 30);
  EXPECT_STREQ(line, "       a.bmp          1,000           400( 60.0) holiday             ");
  EXPECT_EQ(std::strlen(line), 69u);
  CreateListLine(line, 1, 34);
  EXPECT_STREQ(line, "abcdefgh.tif          1,000         1,000(  0.0)                     ");
  // With 32 the line gains a leading column, 251 for a marked entry and a blank otherwise, making
  // 70 characters.
  CreateListLine(line, 1, 32);
  EXPECT_EQ(static_cast<unsigned char>(line[0]), 251);
  EXPECT_STREQ(line + 1, "abcdefgh.tif          1,000         1,000(  0.0)                     ");
  CreateListLine(line, 0, 32);
  EXPECT_EQ(line[0], ' ');
  CreateListLine(line, 2, 30);
  EXPECT_STREQ(line, "   empty.gif              0             0(  0.0)                     ");
}
