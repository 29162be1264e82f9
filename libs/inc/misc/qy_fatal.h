// Fatal errors and assertions. Assertions are always compiled in.
#pragma once

// Logs the message, runs the orderly shutdown and exits with code 100.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One log line.
void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Names the file of the check (the header, for container templates) and its line.
#define ASSERT(expr) ((expr) ? (void)0 : fatal("%s(%d): failed ASSERT(%s)", __FILE_NAME__, __LINE__, #expr))
