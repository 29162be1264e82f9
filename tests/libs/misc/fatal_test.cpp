#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "misc/qy_errors.h"
#include "misc/qy_log.h"

namespace {

int hook_calls = 0;
int box_calls = 0;

// The hook must see the whole in-memory log, the fatal message included.
void counting_hook(const char* text, int len) {
  hook_calls++;
  bool whole = len == debug_log_text.num && memcmp(text, debug_log_text.data, size_t(len)) == 0;
  bool hasMessage = memmem(text, size_t(len), "boom 42: Call stack", 19) != nullptr;
  fprintf(stderr, "hook %d happened=%d whole=%d message=%d\n", hook_calls, fatal_error_happened.load(), whole, hasMessage);
}

// Past the in-memory log's cap the hook gets its newest 5001 lines, as the console does.
void newest_lines_hook(const char* text, int len) {
  DynArray<int> lines;
  DynArray<char> copy;
  copy_debug_log(lines, copy);
  bool newest = len == copy.num && memcmp(text, copy.data, size_t(len)) == 0 && len < debug_log_text.num;
  bool cut = memmem(text, size_t(len), "| line 999\n", 11) == nullptr && memmem(text, size_t(len), "| line 1010\n", 12) != nullptr;
  fprintf(stderr, "hook lines=%d newest=%d cut=%d\n", lines.num, newest, cut);
}

void counting_box(const char* caption, const char* text) {
  box_calls++;
  fprintf(stderr, "box %d after %d hook calls: [%s] [%s]\n", box_calls, hook_calls, caption, text);
}

void report_close() { fprintf(stderr, "close after %d boxes\n", box_calls); }

void fatal_inside_close() { fatal("again inside close"); }

TEST(Fatal, WholeSequenceInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fatal_error_hook = counting_hook;
        message_box_func = counting_box;
        close_app_hook = report_close;
        debug("before");
        fatal("boom %d", 42);
      },
      ::testing::ExitedWithCode(100),
      "\n\nboom 42\n"
      "hook 1 happened=1 whole=1 message=1\n"
      "box 1 after 1 hook calls: \\[Quelmar Vudede 0.46.0 - BUILD 5e21b0d9a3f4 - FATAL ERROR\\] \\[boom 42\\]\n"
      "close after 1 boxes\n$");
}

TEST(Fatal, HookGetsTheNewestLinesOfALongLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fatal_error_hook = newest_lines_hook;
        stdout = fopen("/dev/null", "w");
        for (int i = 1; i <= 6000; i++) debug("line %d", i);
        fatal("boom");
      },
      ::testing::ExitedWithCode(100), "hook lines=5001 newest=1 cut=1\n");
}

TEST(Fatal, DefaultBoxWritesToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal("no display %s", "here"), ::testing::ExitedWithCode(100),
              "no display here\nQuelmar Vudede 0.46.0 - BUILD 5e21b0d9a3f4 - FATAL ERROR\nno display here\n$");
}

int logged_count(const char* text) {
  std::lock_guard lock(debug_log_mutex);
  int n = 0;
  const char* end = debug_log_text.data + debug_log_text.num;
  for (const char* p = debug_log_text.data; p && p < end; n++) {
    p = static_cast<const char*>(memmem(p, size_t(end - p), text, strlen(text)));
    if (!p) break;
    p++;
  }
  return n;
}

// Says how often the in-memory log holds "logged 5" by the time the box shows.
void box_counting_logged(const char*, const char*) { fprintf(stderr, "logged %d times\n", logged_count("logged 5")); }

// A fatal error is logged with its call stack. A message that does not say it
// is an error gets the error line "ERROR: %s" too; one that says it already,
// first or after its position as a script's run-time error does, is logged
// that once, its stack's line saying it whole.
TEST(Fatal, LogsMessageStackAndError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* message;
    const char* errorLine;  // a pattern; null when the stack's line is the only one
    int times;
  } cases[] = {
      {"logged 5", "ERROR: logged 5", 2},
      {"ERROR: logged 5", nullptr, 1},
      {"gen/a.zell(2,9): ERROR: logged 5", nullptr, 1},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          dup2(2, 1);
          message_box_func = box_counting_logged;
          fatal("%s", c.message);
        },
        ::testing::ExitedWithCode(100),
        std::string("\\| [^\n]*logged 5: Call stack \\([0-9]+ frames\\):\n  0x[0-9a-f]+ [^ ]+! fatal\\(char const\\*, "
                    "\\.\\.\\.\\).*") +
            (c.errorLine ? std::string("\\| ") + c.errorLine + "\n.*" : "") + "logged " + std::to_string(c.times) +
            " times\n")
        << c.message;
}

void take_over(const char* text) {
  fprintf(stderr, "taken over: %s\n", text);
  _exit(3);
}
void leave_to_fatal(const char* text) { fprintf(stderr, "left: %s\n", text); }
void fail_in_takeover(const char*) { fatal("again in the hook"); }

// A hook that takes the error over ends the process its own way, before
// anything is said, shown or closed; one that returns leaves the whole report
// to `fatal`, as does a fatal error inside the hook.
TEST(Fatal, TakeoverHookEndsTheProcessOrLeavesTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    void (*hook)(const char*);
    int code;
    const char* said;
  } cases[] = {
      {take_over, 3, "^taken over: boom 7\n$"},
      {leave_to_fatal, 100, "^left: boom 7\n\n\nboom 7\nbox 1 after 0 hook calls: [^\n]*\\[boom 7\\]\nclose after 1 boxes\n$"},
      {fail_in_takeover, 100, "^\n\nagain in the hook\nbox 1 after 0 hook calls: [^\n]*\\[again in the hook\\]\n"
                              "close after 1 boxes\n$"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          fatal_takeover_hook = c.hook;
          message_box_func = counting_box;
          close_app_hook = report_close;
          fatal("boom %d", 7);
        },
        ::testing::ExitedWithCode(c.code), c.said)
        << c.said;
}

TEST(Fatal, AssertionFormat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int two = 2;
  EXPECT_EXIT(ASSERT(two == 3), ::testing::ExitedWithCode(100), "fatal_test.cpp\\([0-9]+\\): failed ASSERT\\(two == 3\\)");
}

TEST(Fatal, InsideShutdownDoesNotWaitOnItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        close_app_hook = fatal_inside_close;
        fatal("first");
      },
      ::testing::ExitedWithCode(100), "first.*again inside close");
}

// A failing thread counts as stopped first thing, and a close already running
// on another thread may then free what the message names (a generator task and
// its name): the text must be made before that. The hook stands for the free.
char* named_in_the_message = nullptr;
void free_the_name() { memset(named_in_the_message, 'X', strlen(named_in_the_message)); }

TEST(Fatal, TextIsMadeBeforeTheThreadCountsAsStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string name = "pcgen/tree";
        named_in_the_message = name.data();
        fatal_thread_hook = free_the_name;
        message_box_func = counting_box;
        fatal("generator '%s' failed", name.c_str());
      },
      ::testing::ExitedWithCode(100),
      "^\n\ngenerator 'pcgen/tree' failed\n[^\n]*\\] \\[generator 'pcgen/tree' failed\\]\n$");
}

const int FAILING_THREADS = 4;
std::atomic<int> threads_failed = 0;
void count_failing_thread() { threads_failed++; }

// Stays up until every thread has failed, then a while longer unless a second
// report comes (a thread that reports writes it right after failing), and
// says how many reports the log holds.
void box_while_others_fail(const char* caption, const char* text) {
  counting_box(caption, text);
  for (int i = 0; i < 2000 && threads_failed.load() < FAILING_THREADS; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 50 && logged_count(": Call stack") < 2; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fprintf(stderr, "%d failed, %d reported\n", threads_failed.load(), logged_count(": Call stack"));
}

// Threads that fail together (workers running one broken generator) report
// once: one message, one stack, one box, one shutdown; the others wait
// silently for the process to end.
TEST(Fatal, ThreadsFailingTogetherReportOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        message_box_func = box_while_others_fail;
        fatal_thread_hook = count_failing_thread;
        close_app_hook = report_close;
        std::thread threads[FAILING_THREADS];
        for (int i = 0; i < FAILING_THREADS; i++) threads[i] = std::thread([i] { fatal("from %c", 'a' + i); });
        threads[0].join();
      },
      ::testing::ExitedWithCode(100), "^\n\nfrom [a-d]\n[^\n]*\\] \\[from [a-d]\\]\n4 failed, 1 reported\n"
                                       "close after 1 boxes\n$");
}

int close_runs = 0;
void count_close() { close_runs++; }

TEST(Shutdown, StepsRunOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        close_app_hook = count_close;
        close_app();
        close_app();
        fprintf(stderr, "runs %d\n", close_runs);
        quit_game(7);
      },
      ::testing::ExitedWithCode(7), "^runs 1\n$");
}

std::atomic<int> steps_running = 0;
void slow_close() {
  steps_running++;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fprintf(stderr, "steps done\n");
  steps_running--;
}

void report_stopped_thread() { fprintf(stderr, "counted as stopped while %d running\n", steps_running.load()); }

// The second caller only waits to end the process: it never goes back to what
// it ran, so the first caller's close need not wait for it to stop.
TEST(Shutdown, SecondCallerWaitsForTheFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        close_app_hook = slow_close;
        fatal_thread_hook = report_stopped_thread;
        std::thread first(close_app);
        while (steps_running.load() == 0) std::this_thread::yield();
        close_app();
        fprintf(stderr, "second returned while %d running\n", steps_running.load());
        first.join();
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^counted as stopped while 1 running\nsteps done\nsecond returned while 0 running\n$");
}

std::atomic<bool> box_up = false;
void box_held_up(const char* caption, const char* text) {
  counting_box(caption, text);
  box_up = true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void fail_elsewhere_and_wait_for_the_box() {
  std::thread([] { fatal("failed elsewhere"); }).detach();
  while (!box_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void close_while_another_thread_fails() {
  fail_elsewhere_and_wait_for_the_box();
  report_close();
}

// The player quits from the menu while another thread's fatal error shows its
// box, or that error starts while the quit's close runs: the program ends as
// the fatal error would, with 100.
TEST(Shutdown, QuitDuringAFatalErrorEndsWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* when;
    bool beforeTheQuit;
  } cases[] = {{"before the quit", true}, {"during the quit's close", false}};
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          message_box_func = box_held_up;
          close_app_hook = c.beforeTheQuit ? report_close : close_while_another_thread_fails;
          if (c.beforeTheQuit) fail_elsewhere_and_wait_for_the_box();
          quit_game(0);
        },
        ::testing::ExitedWithCode(100), "\\[failed elsewhere\\]\nclose after 1 boxes\n$")
        << c.when;
}

TEST(Shutdown, QuitGameShutsDownAndExitsWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        close_app_hook = report_close;
        quit_game(3);
      },
      ::testing::ExitedWithCode(3), "^close after 0 boxes\n$");
}

}  // namespace
