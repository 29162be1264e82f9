/*
 * Formats a diagnostic into one fixed-size buffer and hands it to the context's message callback.
 * The report functions only gather their variable arguments and a position; they all end in
 * print_diagnostic, which counts an error before it builds the text piece by piece. Each append
 * takes the length so far and returns the new one.
 */
#include "zell/diagnostics.h"

#include <physfs.h>

#include <cstdio>

#include "misc/qy_paths.h"
#include "zell/symbols.h"

namespace {

// Appends at `used` without overrunning; the text stays terminated.
int append_v(char* text, int used, const char* format, va_list args) {
  if (used >= DIAG_TEXT_MAX - 1) return used;
  int n = vsnprintf(text + used, size_t(DIAG_TEXT_MAX - used), format, args);
  if (n < 0) return used;
  // vsnprintf returns the length the whole text would have had, so a cut message is clamped to the
  // terminator's index: used 4990 and n 50 give 4999, not 5040, and later appends then stop at the
  // check above.
  return used + n < DIAG_TEXT_MAX - 1 ? used + n : DIAG_TEXT_MAX - 1;
}

int append(char* text, int used, const char* format, ...) __attribute__((format(printf, 3, 4)));
int append(char* text, int used, const char* format, ...) {
  va_list args;
  va_start(args, format);
  used = append_v(text, used, format, args);
  va_end(args);
  return used;
}

void report_node(ZellSymbols& symbols, int level, const AstNode* node, const char* format, va_list args) {
  bool placed = node && node->file >= 0;
  print_diagnostic(symbols, level, placed ? node->file : -1, placed ? node->line : 0, placed ? node->column : 0,
                   format, args);
}

}  // namespace

void print_diagnostic(ZellSymbols& symbols, int level, int module, int line, int column, const char* format,
                      va_list args) {
  // Counted before the callback runs, so onMessage already sees this error in the total.
  if (level >= DIAG_ERROR) symbols.errorCount++;
  char text[DIAG_TEXT_MAX];
  text[0] = 0;
  int used = 0;
  if (module >= 0) {
    ZellModule& m = symbols.module(module);
    if (level >= DIAG_ERROR) m.failed = 1;
    char path[DIAG_PATH_MAX + 1];
    // The path is copied by length, not up to a terminator; one longer than 255 bytes is cut, and
    // the buffer's extra byte holds the NUL.
    int len = m.path.length < DIAG_PATH_MAX ? m.path.length : DIAG_PATH_MAX;
    snprintf(path, sizeof path, "%.*s", len, m.path.chars ? m.path.chars : "");
    // Without a virtual file system no module has a native path.
    PathString real = PHYSFS_isInit() ? get_real_path(path) : PathString();
    used = append(text, used, "%s(%d,%d): ", (const char*)real, line, column);
  }
  if (level == DIAG_WARNING) used = append(text, used, "WARNING: ");
  if (level >= DIAG_ERROR) used = append(text, used, "ERROR: ");
  append_v(text, used, format, args);
  symbols.onMessage(level, text);
}

void report_error(ZellSymbols& symbols, const AstNode* node, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_node(symbols, DIAG_ERROR, node, format, args);
  va_end(args);
}

void report_warning(ZellSymbols& symbols, const AstNode* node, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_node(symbols, DIAG_WARNING, node, format, args);
  va_end(args);
}

void report_at(ZellSymbols& symbols, int level, int module, int line, int column, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_diagnostic(symbols, level, module, line, column, format, args);
  va_end(args);
}
