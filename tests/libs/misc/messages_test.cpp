/*
 * Puts the shared error text and the visual log through set, append and clear, reading their
 * global buffers directly. That state outlives a test, so each test empties the one it filled
 * before it ends.
 */
#include "misc/qy_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "misc/qy_log.h"

namespace {

std::string bar() { return error_message_text.empty() ? std::string("<none>") : std::string(error_message_text.data); }

TEST(ErrorBar, SetAppendClear) {
  set_error_message(nullptr);
  EXPECT_FALSE(has_error_message());
  append_error_message("a", -1);
  EXPECT_EQ(bar(), "a");
  // Length 2 takes "bc" from "bcd", and a newline goes in between because the bar already holds
  // text.
  append_error_message("bcd", 2);
  EXPECT_EQ(bar(), "a\nbc");
  append_error_message("zzz", 0);
  append_error_message(nullptr, 3);
  EXPECT_EQ(bar(), "a\nbc");
  set_error_message("fresh");
  EXPECT_EQ(bar(), "fresh");
  // num counts the terminator: five characters of "fresh" plus one.
  EXPECT_EQ(error_message_text.num, 6);
  int cap = error_message_text.cap;
  // Clearing keeps the allocated capacity.
  set_error_message("");
  EXPECT_FALSE(has_error_message());
  EXPECT_EQ(error_message_text.cap, cap);
  append_error_message("b", 1);
  EXPECT_EQ(bar(), "b");
  set_error_message(nullptr);
}

TEST(ErrorBar, SetLogsTheText) {
  set_error_message("script broke");
  std::string log(debug_log_text.data, size_t(debug_log_text.num));
  EXPECT_NE(log.find("| ERROR MESSAGE SET: script broke\n"), std::string::npos);
  set_error_message(nullptr);
}

TEST(VisualLog, KeepsTheLast100) {
  clear_visual_log();
  clear_visual_log();
  EXPECT_EQ(visual_log_lines.num, 0);
  for (int i = 0; i < 101; i++) visual_log("line %d", i);
  ASSERT_EQ(visual_log_lines.num, 100);
  EXPECT_STREQ(visual_log_lines[0].text, "line 1");
  EXPECT_STREQ(visual_log_lines[99].text, "line 100");
  clear_visual_log();
  EXPECT_EQ(visual_log_lines.num, 0);
  EXPECT_EQ(visual_log_lines.data, nullptr);
}

TEST(VisualLog, LongLinesAreCut) {
  std::string longText(300, 'x');
  visual_log("%s", longText.c_str());
  ASSERT_EQ(visual_log_lines.num, 1);
  EXPECT_EQ(std::string(visual_log_lines[0].text), std::string(127, 'x'));
  clear_visual_log();
}

}  // namespace
