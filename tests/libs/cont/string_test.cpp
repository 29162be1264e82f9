/*
 * Checks a string that owns its block and stores an explicit length. Comparison and length
 * therefore cover embedded zero bytes, while ptr() still gives text that ends in a zero. Invalid
 * erase ranges end the process with code 100.
 */
#include "cont/qy_string.h"

#include <gtest/gtest.h>

namespace {

using ::testing::ExitedWithCode;

TEST(String, EmptyFormsAreNullAndEqual) {
  const String forms[] = {String(), String(""), String(nullptr), String("abc", 0), String("abc", -3)};
  for (const String& s : forms) {
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.len(), 0);
    EXPECT_STREQ(s.ptr(), "");
    EXPECT_EQ(s, String(""));
  }
}

TEST(String, SetTakesPrefix) {
  String s;
  s.set("abcdef", 3);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(s.len(), 3);
  EXPECT_EQ(s.ptr()[3], 0);
}

TEST(String, SelfAssignmentAndOwnTail) {
  String s("abcdef");
  const String& alias = s;
  s = alias;
  EXPECT_STREQ(s, "abcdef");
  // The source lies inside the string's own block, so the tail must be copied before that block is
  // released or overwritten.
  s = s.ptr() + 2;
  EXPECT_STREQ(s, "cdef");
  EXPECT_EQ(s.len(), 4);
}

TEST(String, CopiesOwnTheirBlocks) {
  String a("hello");
  String b(a);
  EXPECT_NE(a.ptr(), b.ptr());
  b = "world";
  EXPECT_STREQ(a, "hello");
  TempString<16> t("temp");
  String c(t);
  EXPECT_STREQ(c, "temp");
}

TEST(String, EraseInPlace) {
  String s("abcde");
  const char* block = s.ptr();
  s.erase(1, 2);
  EXPECT_STREQ(s, "ade");
  EXPECT_EQ(s.len(), 3);
  EXPECT_EQ(s.ptr(), block);
  s.erase(0, 3);
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s, "");
}

TEST(String, ComparesAllBytes) {
  EXPECT_NE(String("ab"), String("abc"));
  // Both values look like "a" to strcmp; they differ only after the embedded zero.
  EXPECT_NE(String("a\0b", 3), String("a\0c", 3));
  EXPECT_EQ(String("a\0b", 3), String("a\0b", 3));
  EXPECT_NE(String("a\0b", 3), String("a"));
}

TEST(StringDeath, EraseAssertions) {
  EXPECT_EXIT({ String s("abcde"); s.erase(1, 0); }, ExitedWithCode(100), "qy_string.cpp\\([0-9]+\\): failed ASSERT\\(l>0\\)");
  // 3 + 3 = 6 runs past the length of 5.
  EXPECT_EXIT({ String s("abcde"); s.erase(3, 3); }, ExitedWithCode(100), "failed ASSERT\\(at>=0 && at\\+l<=len\\(\\)\\)");
}

}  // namespace
