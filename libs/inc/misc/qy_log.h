// The log: every line goes to standard output, to "log.txt" in the user folder
// (the previous runs' logs rotate beside it) and to an in-memory copy that the
// developer console reads.
//
// Lock order: the line lock of `debug`, then debug_log_mutex. Both are recursive
// so that a crash report or an assertion raised while the same thread is logging
// (a bad format argument, memory exhausted while growing the copy) still reports
// instead of hanging.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "cont/qy_dynArray.h"
#include "misc/qy_fatal.h"

extern std::recursive_mutex debug_log_mutex;
extern FILE* debug_log_file;          // null until the first output opened it
extern int num_debug_log_files;       // "log.txt" and the "log%02d.txt" older ones, 01 newest
// The in-memory copy. It drops its oldest lines in batches, so it may hold more
// than the 5001 newest lines that copy_debug_log hands out; read it whole through
// that, and directly only from a mark taken in it.
extern DynArray<char> debug_log_text; // every character logged, no terminators between lines
extern DynArray<int> debug_log_lines; // start offset of each line in debug_log_text
extern bool debug_log_changed;        // set when text is logged; the console clears it

// Continues the current line: no time prefix, no new line start, no newline.
void debug_(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vdebug(const char* format, va_list args);
void debug_flush();
// Ends the current line first when its text did not.
void debug_start_line();
// The newest 5001 lines of the in-memory copy (5000 and the current one), their
// offsets counted from the first of them; all of it when it holds no more.
void copy_debug_log(DynArray<int>& lines, DynArray<char>& text);
