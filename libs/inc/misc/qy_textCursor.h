// A bounded writer over a caller's buffer. Text that does not fit is cut, the
// buffer stays terminated and the cursor is full (room 0) from then on.
#pragma once

#include <cstdarg>

struct TextCursor {
  char* cursor;
  int room;  // bytes left including the terminator; 0 when full

  TextCursor(char* buffer, int size);
  void append(const char* text, int n);
  void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vappendf(const char* format, va_list args);
};
