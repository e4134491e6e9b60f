/*
 * Pins down the DOS wildcard rules: case is ignored, *.* also takes a name without a dot, and a
 * pattern must cover the whole name.
 */
#include <gtest/gtest.h>

#include "platform/files.h"

TEST(Wildcards, DosPatterns) {
  using velk::platform::WildcardMatch;
  EXPECT_TRUE(WildcardMatch("*.gif", "CAT.GIF"));
  EXPECT_TRUE(WildcardMatch("*.*", "readme"));
  EXPECT_TRUE(WildcardMatch("a?c.*", "abc.txt"));
  EXPECT_FALSE(WildcardMatch("*.gif", "cat.gifx"));
}
