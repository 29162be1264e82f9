// Minimal fatal/debug until the log and the orderly shutdown exist: the message
// goes to standard error and the process ends with the engine's fatal exit code.
#include "misc/qy_fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fflush(stderr);
  _Exit(100);
}

void debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stdout, format, args);
  va_end(args);
  fputc('\n', stdout);
}
