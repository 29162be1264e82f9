// Compile diagnostics. Every stage of the compiler reports through these, so
// every message has one shape: "<native path>(<line>,<column>): " when it has a
// position, then "WARNING: " or "ERROR: ", then the message; errors are counted
// in the context and mark their module failed.
#pragma once

#include <cstdarg>

#include "zell/ast.h"

class ZellSymbols;

enum : int {
  DIAG_PLAIN = 0,
  DIAG_WARNING = 1,
  DIAG_ERROR = 2,
};

// Longest virtual path converted for a diagnostic, and longest text delivered
// (its terminating NUL included).
constexpr int DIAG_PATH_MAX = 255;
constexpr int DIAG_TEXT_MAX = 5000;

// module -1: no position.
void print_diagnostic(ZellSymbols& symbols, int level, int module, int line, int column, const char* format,
                      va_list args);
// At the node's position; a null node or one without position gives none.
void report_error(ZellSymbols& symbols, const AstNode* node, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void report_warning(ZellSymbols& symbols, const AstNode* node, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void report_at(ZellSymbols& symbols, int level, int module, int line, int column, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
