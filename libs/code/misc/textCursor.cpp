/*
 * Appends text to a caller's fixed buffer, keeping it zero-terminated. The cursor sits on the
 * terminator, and room counts the bytes from there, terminator included. Once text is cut, room
 * becomes 0 and later appends do nothing.
 */
#include "misc/qy_textCursor.h"

#include <cstdio>
#include <cstring>

TextCursor::TextCursor(char* buffer, int size) : cursor(buffer), room(size > 0 ? size : 0) {
  if (room > 0) cursor[0] = 0;
}

void TextCursor::append(const char* text, int n) {
  if (room == 0 || n <= 0) return;
  // With room 5, four bytes fit beside the terminator; five are cut to four.
  if (n < room) {
    memcpy(cursor, text, size_t(n));
    cursor += n;
    room -= n;
    cursor[0] = 0;
    return;
  }
  memcpy(cursor, text, size_t(room - 1));
  cursor[room - 1] = 0;
  room = 0;
}

void TextCursor::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vappendf(format, args);
  va_end(args);
}

void TextCursor::vappendf(const char* format, va_list args) {
  if (room == 0) return;
  int n = vsnprintf(cursor, size_t(room), format, args);
  if (n < 0) {
    cursor[0] = 0;
    return;
  }
  if (n >= room) {
    cursor[room - 1] = 0;
    room = 0;
    return;
  }
  cursor += n;
  room -= n;
}
