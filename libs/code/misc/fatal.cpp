// `fatal`, the one way to stop on an unrecoverable error, and the shutdown path it
// shares with the normal exit.
//
// The process ends with _exit after flushing: other threads may still be running
// and logging, and static destructors must not free the log under them.
//
// One fatal error ends the process: the first thread to fail reports it, shows
// the box and runs the shutdown. Another thread failing meanwhile (workers
// running the same broken generator fail together) waits silently for the first
// to end the process: one report and one box, and no thread left to wait for.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "misc/qy_crash.h"
#include "misc/qy_errors.h"
#include "misc/qy_log.h"

const char app_window_title[] = "Quelmar Vudede 0.46.0 - BUILD 5e21b0d9a3f4";
std::atomic<bool> fatal_error_happened = false;
void (*fatal_error_hook)(const char* text, int len) = nullptr;
void (*fatal_thread_hook)() = nullptr;
void (*close_app_hook)() = nullptr;
void (*fatal_takeover_hook)(const char* text) = nullptr;

namespace {

constexpr int FATAL_EXIT_CODE = 100;
constexpr int FATAL_TEXT_SIZE = 4096;

void message_box_to_stderr(const char* caption, const char* text) {
  fprintf(stderr, "%s\n%s\n", caption, text);
  fflush(stderr);
}

[[noreturn]] void exit_process(int code) {
  fflush(nullptr);
  _exit(code);
}

void call_fatal_error_hook() {
  DynArray<int> lines;
  DynArray<char> copy;
  copy_debug_log(lines, copy);
  fatal_error_hook(copy.data, copy.num);
}

// True for the thread whose fatal error ends the process, the first to ask.
bool reports_first() {
  static std::atomic<std::thread::id> reporter;
  std::thread::id none;
  return reporter.compare_exchange_strong(none, std::this_thread::get_id()) ||
         none == std::this_thread::get_id();
}

// A failed generator's message begins with "ERROR: "; a script's run-time error
// has it after its position, "file(line,column): ERROR: ", as a compile error has.
bool says_error(const char* text) {
  static const char word[] = "ERROR: ";
  if (strncmp(text, word, sizeof word - 1) == 0) return true;
  const char* colon = strstr(text, ": ");
  return colon && colon > text && colon[-1] == ')' && strncmp(colon + 2, word, sizeof word - 1) == 0;
}

void show_fatal_box(const char* text) {
  char caption[256];
  snprintf(caption, sizeof caption, "%s - FATAL ERROR", app_window_title);
  message_box_func(caption, text);
}

// Once per thread: a fatal error inside the hook is reported as any other.
void offer_takeover(const char* text) {
  static thread_local bool offered = false;
  if (!fatal_takeover_hook || offered) return;
  offered = true;
  fatal_takeover_hook(text);
}

}  // namespace

void (*message_box_func)(const char* caption, const char* text) = message_box_to_stderr;

void close_app() {
  static constinit std::mutex shutdown_mutex;
  static bool closed = false;
  static thread_local bool closing = false;
  if (closing) return;
  std::unique_lock lock(shutdown_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Another thread closes, and this one only waits to end the process: that
    // close must not wait for it to stop.
    if (fatal_thread_hook) fatal_thread_hook();
    lock.lock();
  }
  if (closed) return;
  closed = true;
  closing = true;
  struct Reset {
    ~Reset() { closing = false; }
  } reset;
  if (close_app_hook) close_app_hook();
}

// A message that says it is an error already keeps its one "ERROR: ".
void error_message(const char* text) {
  debug(says_error(text) ? "%s" : "ERROR: %s", text);
  show_fatal_box(text);
}

// A fatal error on another thread ends the process with its code, whoever closes.
void quit_game(int exitCode) {
  close_app();
  exit_process(fatal_error_happened ? FATAL_EXIT_CODE : exitCode);
}

void wait_for_process_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The text is made before the thread counts as stopped: from then on a close
// on another thread may free what the arguments point to.
void fatal(const char* format, ...) {
  fatal_error_happened = true;
  char text[FATAL_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (fatal_thread_hook) fatal_thread_hook();
  if (!reports_first()) wait_for_process_end();
  static thread_local bool reporting = false;
  offer_takeover(text);
  {
    std::lock_guard lock(debug_log_mutex);
    fprintf(stderr, "\n\n%s\n", text);
    debug_flush();
    fflush(stderr);
  }
  debug_dump_stack(text, 1);
  debug_flush();
  // A fatal error inside this thread's own report goes straight on to the exit.
  if (!reporting) {
    reporting = true;
    if (fatal_error_hook) call_fatal_error_hook();
    // A message that says it is an error was logged whole above, with its stack.
    if (says_error(text))
      show_fatal_box(text);
    else
      error_message(text);
  }
  close_app();
  exit_process(FATAL_EXIT_CODE);
}
