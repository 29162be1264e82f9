/*
 * Tries two fixed-size text helpers at their limits: a text too long ends the process in
 * TempString and leaves sformat's buffer empty.
 */
#include "misc/qy_utils.h"

#include <gtest/gtest.h>

namespace {

TEST(TempString, Limits) {
  TempString<4> t("abc");
  EXPECT_STREQ(t, "abc");
  EXPECT_EQ(t.bufSize(), 4);
  EXPECT_EQ(TempString<260>::bufSize(), 260);
  TempString<4> n(nullptr);
  EXPECT_STREQ(n, "");
  TempString<16> h("hello", 2);
  EXPECT_STREQ(h, "he");
  EXPECT_EXIT(TempString<4>("abcd"), ::testing::ExitedWithCode(100), "qy_utils.h\\([0-9]+\\): failed ASSERT\\(l<BS\\)");
}

TEST(Sformat, FitsExactlyOrLeavesEmpty) {
  char buf[8];
  EXPECT_STREQ(sformat(buf, "%s", "1234567"), "1234567");
  // "1234-5678" needs ten bytes with its terminator, and the buffer has eight.
  EXPECT_STREQ(sformat(buf, "%d-%d", 1234, 5678), "");
  EXPECT_STREQ(sformat(buf, "%s", ""), "");
  EXPECT_STREQ(sformat(buf, "x=%d", 42), "x=42");
}

}  // namespace
