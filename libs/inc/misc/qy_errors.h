// What `fatal` does besides logging: the analytics hook, the message box and
// the orderly shutdown, each a hook that a later layer installs.
#pragma once

#include <atomic>

extern const char app_window_title[];

// Set by `fatal` before anything else, on whichever thread; never cleared.
extern std::atomic<bool> fatal_error_happened;
// Called by `fatal` with a copy of the in-memory log (not terminated); null by default.
extern void (*fatal_error_hook)(const char* text, int len);
// Called first by every `fatal`, and by a `close_app` that waits for another
// thread's, on its thread, which never goes back to what it ran: the task
// system counts a thread there as stopped. Null by default.
extern void (*fatal_thread_hook)();
// Given the message by the `fatal` that reports, on its thread, before anything
// is said: a hook that takes the error over ends the process itself and never
// returns; one that returns leaves the report and the end to `fatal`. A tool
// ends so on the errors it reports its own way. Null by default.
extern void (*fatal_takeover_hook)(const char* text);
// Shows a modal message box and returns when it is closed. The default writes
// caption and text to standard error, as there may be no display.
extern void (*message_box_func)(const char* caption, const char* text);

// The orderly shutdown's steps, installed by the program entry; null until then.
extern void (*close_app_hook)();
// Runs close_app_hook under the process-wide shutdown mutex. The steps run at most
// once per process: a later caller waits for the first to finish and then finds
// nothing left to do, and a `fatal` raised inside the steps on the same thread
// skips them instead of waiting on itself. Every shutdown goes through here.
void close_app();

// Logs "ERROR: %s" (the text alone when it says "ERROR: " already, first or
// after a script position) and shows the message box captioned
// "<title> - FATAL ERROR".
void error_message(const char* text);
// Runs the orderly shutdown, then ends the process with the code.
[[noreturn]] void quit_game(int exitCode);
// For a thread that must not go on while another ends the process: sleeps until then.
[[noreturn]] void wait_for_process_end();
