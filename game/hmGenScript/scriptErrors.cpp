/*
 * Formats a script error into a per-thread buffer, logs it, then throws it.
 */
#include "scriptErrors.h"

#include <cstdarg>
#include <cstdio>

#include "misc/qy_log.h"
#include "squirrel/sqbind.h"

namespace {

thread_local char error_text[512];

}  // namespace

void throw_script_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Longer text is cut to 511 characters.
  vsnprintf(error_text, sizeof error_text, format, args);
  va_end(args);
  debug("%s", error_text);
  throw sqbind::SquirrelError(error_text);
}
