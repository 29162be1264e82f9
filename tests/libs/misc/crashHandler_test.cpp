#include <fenv.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "misc/qy_crash.h"
#include "misc/qy_log.h"

namespace {

// Faults the sanitizers must not intercept, from values the compiler cannot see.
int* volatile null_pointer = nullptr;
volatile int zero = 0;
volatile double zero_d = 0.0;
volatile double three_d = 3.0;

__attribute__((noinline, no_sanitize("undefined"))) void write_through_null() { *null_pointer = 1; }
__attribute__((noinline, no_sanitize("undefined"))) void read_through_null() { zero = *null_pointer; }
__attribute__((noinline, no_sanitize("undefined"))) void divide_by_zero() { zero = 7 / zero; }
__attribute__((noinline)) void illegal_instruction() { __builtin_trap(); }
__attribute__((noinline)) void float_divide_by_zero() {
  feenableexcept(FE_DIVBYZERO);
  zero_d = 1.0 / zero_d;
}

// The report formats, allocates and symbolises inside the signal handler by design
// (the thread is ending); ThreadSanitizer flags that and defers the faults itself.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "crash reports run signal-unsafe code by design"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

std::string log_since(int offset) { return std::string(debug_log_text.data + offset, size_t(debug_log_text.num - offset)); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs f, which must fault; true when the fault arrived as MyException.
bool arrives_as_exception(void (*f)()) {
  try {
    f();
  } catch (const MyException& e) {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    return e.code == 0;
  }
  return false;
}

TEST(CrashHandler, FaultsArriveAsExceptionsWithTheirReports) {
  SKIP_UNDER_TSAN();
  set_except_report_handler();
  struct Row {
    void (*f)();
    const char* code;
    const char* description;
    const char* detail;
    const char* function;
  };
  const Row rows[] = {
      {write_through_null, "C0000005", "access violation", "  attempt to write to memory at 00000000\n", "write_through_null"},
      {read_through_null, "C0000005", "access violation", "  attempt to read memory at 00000000\n", "read_through_null"},
      {divide_by_zero, "C0000094", "integer /0", "", "divide_by_zero"},
      {illegal_instruction, "C000001D", "illegal opcode", "", "illegal_instruction"},
      {float_divide_by_zero, "C000008E", "floating point /0", "", "float_divide_by_zero"},
      // Twice: the first fault must leave the signal unblocked.
      {write_through_null, "C0000005", "access violation", "  attempt to write to memory at 00000000\n", "write_through_null"},
  };
  for (const Row& r : rows) {
    int mark = debug_log_text.num;
    ASSERT_TRUE(arrives_as_exception(r.f)) << r.description;
    std::string log = log_since(mark);
    EXPECT_TRUE(contains(log, std::string("| exception ") + r.code + "\n")) << log;
    EXPECT_TRUE(contains(log, std::string("| Exception ") + r.code + " at ")) << log;
    EXPECT_TRUE(contains(log, std::string("|   ") + r.description + "\n")) << log;
    EXPECT_TRUE(contains(log, r.detail)) << log;
    EXPECT_TRUE(contains(log, "|   CS:")) << log;
    EXPECT_TRUE(contains(log, "Call stack (")) << log;
    // The faulting function is the first frame.
    size_t stack = log.find("Call stack (");
    size_t firstFrame = log.find('\n', stack) + 1;
    std::string first = log.substr(firstFrame, log.find('\n', firstFrame) - firstFrame);
    EXPECT_TRUE(contains(first, r.function)) << first;
  }
}

TEST(CrashHandler, RegistersOfTheFault) {
  SKIP_UNDER_TSAN();
  set_except_report_handler();
  int mark = debug_log_text.num;
  ASSERT_TRUE(arrives_as_exception(write_through_null));
  std::string log = log_since(mark);
  std::smatch m;
  std::regex ip("Exception C0000005 at ([0-9A-F]{8,})\n");
  ASSERT_TRUE(std::regex_search(log, m, ip)) << log;
  std::string address = m[1];
  EXPECT_TRUE(std::regex_search(log, std::regex("  CS: +[0-9A-F]+ IP: *" + address.substr(address.find_first_not_of('0')) +
                                                " SS: +[0-9A-F]+ SP: *[0-9A-F]+ flags:[0-9A-F]{8}\n")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("  AX: *[0-9A-F]+ BX: *[0-9A-F]+ CX: *[0-9A-F]+ DX: *[0-9A-F]+ SI: *[0-9A-F]+ DI: *[0-9A-F]+\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("  BP: *[0-9A-F]+ DS: *[0-9A-F]+ ES: *[0-9A-F]+ FS: *[0-9A-F]+ GS: *[0-9A-F]+\n")));
  EXPECT_TRUE(std::regex_search(log, std::regex("  R8: *[0-9A-F]+ R9: *[0-9A-F]+ R10: *[0-9A-F]+ .* R15: *[0-9A-F]+\n")));
}

// A crash on the main thread outside any try block reaches the entry's catch-all.
TEST(CrashHandler, UnhandledNullWriteEndsInFatal) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        set_except_report_handler();
        try {
          write_through_null();
        } catch (...) {
          fatal("Oops! The game crashed. See log file for more info.");
        }
      },
      ::testing::ExitedWithCode(100),
      "\\| symhlp_load: <[^>]*foundation_tests> base=[0-9A-F]{8,} size=[0-9A-F]{8,}\n"
      ".*\\| exception C0000005\n"
      ".*\\| Exception C0000005 at [0-9A-F]{8,}\n"
      ".*\\|   access violation\n"
      ".*\\|   attempt to write to memory at 00000000\n"
      ".*\\|   CS:.*IP:.*\n.*AX:.*\n.*BP:.*\n"
      ".*Call stack \\([0-9]+ frames\\):\n"
      "  0x[0-9a-f]+ foundation_tests! [^\n]*write_through_null\\(\\)  \\+[0-9]+/[0-9]+\n"
      "      [^\n]*crashHandler_test.cpp\\([0-9]+\\) .*"
      "Oops! The game crashed. See log file for more info.");
}

// Recursion through a pointer, as task code runs through virtual calls: the
// compiler cannot prove the call never throws and keeps the caller's catch.
int overflow(int depth);
int (*volatile recurse)(int) = overflow;
int overflow(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  return recurse(depth + 1) + frame[0];
}

TEST(CrashHandler, StackOverflowOnAWorkerIsReported) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::thread worker([] {
          set_except_report_handler();
          try {
            overflow(0);
          } catch (...) {
            fatal("task 'overflow' crashed");
          }
        });
        worker.join();
      },
      ::testing::ExitedWithCode(100),
      "\\| exception C00000FD\n.*\\| Exception C00000FD at .*\\|   stack overflow\n.*task 'overflow' crashed");
}

TEST(CrashHandler, StackOverflowOnTheMainThreadIsReported) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        set_except_report_handler();
        try {
          overflow(0);
        } catch (...) {
          fatal("Oops! The game crashed. See log file for more info.");
        }
      },
      ::testing::ExitedWithCode(100), "\\| exception C00000FD\n.*\\|   stack overflow\n.*Oops! The game crashed");
}

// A write to address 0 as code generated at run time has it: no unwind
// information describes its frame.
void write_through_null_in_generated_code() {
  static const unsigned char code[] = {
      0xC7, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // mov dword [0], 1
      0xC3,                                                              // ret
  };
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  memcpy(page, code, sizeof code);
  reinterpret_cast<void (*)()>(page)();
}

// A thread the program did not start: the handler is in place for the process
// but nothing on this thread would catch what it throws.
void fault_on_a_thread_of_a_library() { std::thread(write_through_null).join(); }

// A task's thread, under its catch-all, running generated code.
void fault_in_generated_code_on_a_task_thread() {
  std::thread([] {
    set_except_report_handler();
    try {
      write_through_null_in_generated_code();
    } catch (...) {
      fatal("task 'generated' crashed");
    }
  }).join();
}

// Where the unwinder cannot reach a catch-all, a throw would end in
// std::terminate (SIGABRT, no close): the crash ends as a fatal error instead.
TEST(CrashHandler, ACrashNoCatchCanReachEndsInTheOopsFatal) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* where;
    void (*crash)();
  } rows[] = {
      {"a thread of a library", fault_on_a_thread_of_a_library},
      {"generated code", fault_in_generated_code_on_a_task_thread},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.where);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          set_except_report_handler();
          r.crash();
        },
        ::testing::ExitedWithCode(100),
        "\\| Exception C0000005 at .*\\|   attempt to write to memory at 00000000\n"
        ".*Oops! The game crashed. See log file for more info.");
  }
}

// An inexact result is no exception the table names: it is logged and passed on.
TEST(CrashHandler, UnnamedExceptionsArePassedOn) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        set_except_report_handler();
        feenableexcept(FE_INEXACT);
        zero_d = 1.0 / three_d;
      },
      ::testing::KilledBySignal(SIGFPE), "\\| exception C000008F\n$");
}

TEST(CrashHandler, SentSignalsKeepTheirDefault) {
  SKIP_UNDER_TSAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_except_report_handler();
        kill(getpid(), SIGSEGV);
        pause();
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
