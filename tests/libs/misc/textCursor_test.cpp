/*
 * Appends text to fixed buffers and checks the contents and the room left, which counts the
 * terminator's byte and drops to 0 once a text was cut.
 */
#include "misc/qy_textCursor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCursor, StartsEmpty) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  TextCursor c(buf, 4);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(c.room, 4);
  TextCursor none(buf, 0);
  EXPECT_EQ(none.room, 0);
}

TEST(TextCursor, AppendFitsOrFills) {
  struct Row {
    int size;
    const char* first;
    const char* second;
    const char* text;
    int room;
  };
  // With size 8, "abcdefgh" is cut to seven characters and the room becomes 0, so "z" is dropped.
  const Row rows[] = {
      {8, "abc", "de", "abcde", 3},
      {8, "abc", "defg", "abcdefg", 1},  // only the terminator's byte is left
      {8, "abcdefgh", "z", "abcdefg", 0},
      {4, "ab", "cd", "abc", 0},
      {4, "", "ab", "ab", 2},
  };
  for (const Row& r : rows) {
    char buf[16];
    TextCursor c(buf, r.size);
    c.append(r.first, int(strlen(r.first)));
    c.append(r.second, int(strlen(r.second)));
    EXPECT_STREQ(buf, r.text) << r.first << "+" << r.second;
    EXPECT_EQ(c.room, r.room) << r.first << "+" << r.second;
  }
}

TEST(TextCursor, AppendfCutsAndStops) {
  char buf[10];
  TextCursor c(buf, sizeof buf);
  c.appendf("%d-%s", 12, "ab");
  EXPECT_STREQ(buf, "12-ab");
  EXPECT_EQ(c.room, 5);
  // Five bytes of room take four characters and the terminator. The room ends at 0, not 1, which
  // makes the later appends do nothing.
  c.appendf("%s", "wxyz!");
  EXPECT_STREQ(buf, "12-abwxyz");
  EXPECT_EQ(c.room, 0);
  c.appendf("more");
  c.append("more", 4);
  EXPECT_STREQ(buf, "12-abwxyz");
  EXPECT_EQ(buf[9], 0);
}

}  // namespace
