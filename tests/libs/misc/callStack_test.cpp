/*
 * Captures real call stacks of the test program and matches the formatted text against patterns,
 * since addresses and line numbers vary between builds. Captured addresses go into an array that
 * -1 ends early, and format_call_stack turns them into text with module, function and source line.
 * The later tests look up loaded modules and read back what the dump and symbol helpers wrote to
 * the log.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "misc/qy_crash.h"
#include "misc/qy_log.h"

namespace {

std::string last_line() {
  // debug_log_lines holds the offset at which each entry starts, so the newest one runs to the end
  // of the text, even when it contains line breaks.
  int start = debug_log_lines.back();
  return std::string(debug_log_text.data + start, size_t(debug_log_text.num - start));
}

// Kept out of line so that it has a frame of its own, which the skip counts rely on.
__attribute__((noinline)) void capture_here(intptr_t* addresses, int count, int skip) {
  capture_call_stack(addresses, count, skip);
  // With something left to do after the call, the compiler cannot turn it into a tail call, which
  // would drop this frame.
  asm volatile("");
}

TEST(CallStack, CaptureSkipsFrames) {
  intptr_t all[CALL_STACK_DEPTH], skipped[CALL_STACK_DEPTH];
  capture_here(all, CALL_STACK_DEPTH, 0);
  capture_here(skipped, CALL_STACK_DEPTH, 2);
  std::string text = format_call_stack(all, CALL_STACK_DEPTH);
  std::regex first("^Call stack \\([0-9]+ frames\\):\n  0x[0-9a-f]+ foundation_tests! capture_call_stack\\(long\\*, int, int\\)  \\+[0-9]+/[0-9]+\n"
                   "      [^\n]*callStack.cpp\\([0-9]+\\)    \\+[0-9]+\n"
                   "  0x[0-9a-f]+ foundation_tests! [^\n]*capture_here\\(long\\*, int, int\\)");
  EXPECT_TRUE(std::regex_search(text, first)) << text;
  // Skipping drops capture_call_stack and capture_here; the callers above the test agree.
  std::string skippedText = format_call_stack(skipped, 1);
  EXPECT_TRUE(std::regex_search(skippedText, std::regex("\n  0x[0-9a-f]+ foundation_tests! [^\n]*CaptureSkipsFrames_Test::TestBody"))) << skippedText;
  // Index 0 is left out because the two captures return to different places in this test body.
  // From its caller upwards the stacks agree, shifted by the two skipped frames.
  for (int i = 1; i + 2 < CALL_STACK_DEPTH && skipped[i] != -1; i++) EXPECT_EQ(all[i + 2], skipped[i]);
  int n = 0;
  while (n < CALL_STACK_DEPTH && all[n] != -1) n++;
  EXPECT_GT(n, 4);
  // After the first -1 the rest of the array must be filled with -1 too.
  for (int i = n; i < CALL_STACK_DEPTH; i++) EXPECT_EQ(all[i], -1);
}

TEST(CallStack, ShortArraysAndEmptyStacks) {
  intptr_t three[3];
  capture_here(three, 3, 0);
  // A stack deeper than the array fills it completely, leaving no end marker, so the count has to
  // bound the reader.
  EXPECT_NE(three[2], -1);
  // The -1 comes first, so the values after it must not be printed.
  intptr_t none[4] = {-1, 5, 6, 7};
  EXPECT_STREQ(format_call_stack(none, 4), "Call stack (0 frames):\n");
}

TEST(CallStack, UnknownAddresses) {
  intptr_t addresses[2] = {0x10, -1};
  EXPECT_STREQ(format_call_stack(addresses, 2), "Call stack (1 frames):\n  0x10 --unknown--\n");
}

TEST(CallStack, TextIsCutAt8191) {
  intptr_t addresses[CALL_STACK_DEPTH];
  capture_here(addresses, CALL_STACK_DEPTH, 0);
  intptr_t many[400];
  // Repeats four real frames a hundred times, which makes far more text than the limit allows.
  for (int i = 0; i < 400; i++) many[i] = addresses[i % 4];
  EXPECT_EQ(strlen(format_call_stack(many, 400)), 8191u);
}

TEST(CallStack, DumpWithAndWithoutCaption) {
  // A skip of 0 starts at debug_dump_stack itself.
  debug_dump_stack(nullptr, 0);
  EXPECT_TRUE(std::regex_search(last_line(), std::regex("^ *[0-9.]+\\| Call stack \\([0-9]+ frames\\):\n"
                                                        "  0x[0-9a-f]+ foundation_tests! debug_dump_stack\\(char const\\*, int\\)  [^\n]*\n"
                                                        "[^\n]*\n  0x[0-9a-f]+ foundation_tests! [^\n]*TestBody")))
      << last_line();
  debug_dump_stack("where", 0);
  EXPECT_TRUE(std::regex_search(last_line(), std::regex("^ *[0-9.]+\\| where: Call stack")));
}

TEST(CallStack, FindModule) {
  uintptr_t base = 0, size = 0;
  ASSERT_TRUE(find_module("foundation_tests", &base, &size));
  // The address of a function linked into this program must fall inside the program's own module.
  uintptr_t here = reinterpret_cast<uintptr_t>(&find_module);
  EXPECT_LE(base, here);
  EXPECT_LT(here, base + size);
  // The different case shows that module names are compared without regard to it.
  ASSERT_TRUE(find_module("LIBC.SO.6", &base, &size));
  EXPECT_GT(size, 0u);
  char exe[260];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink adds no terminating zero, which is why one byte of the buffer was held back.
  exe[n] = 0;
  uintptr_t fullBase = 0;
  ASSERT_TRUE(find_module(exe, &fullBase, &size));
  EXPECT_FALSE(find_module("no_such_module.so", &base, &size));
}

TEST(CallStack, SymbolHelpersLogAndFindModules) {
  EXPECT_TRUE(symhlp_load("libc.so.6", 0, 0));
  EXPECT_TRUE(std::regex_search(last_line(), std::regex("symhlp_load: <libc.so.6> base=[0-9A-F]{8,} size=[0-9A-F]{8,}\n$")));
  EXPECT_TRUE(symhlp_unload("libc.so.6", 0));
  EXPECT_TRUE(std::regex_search(last_line(), std::regex("symhlp_unload: <libc.so.6> base=[0-9A-F]{8,}\n$")));
  EXPECT_FALSE(symhlp_load("missing.so", 0, 0));
  // A module that is not found is still logged, with base and size as zeros.
  EXPECT_TRUE(std::regex_search(last_line(), std::regex("symhlp_load: <missing.so> base=00000000 size=00000000\n$")));
}

}  // namespace
