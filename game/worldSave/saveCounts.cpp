/*
 * Failed load checks become exceptions that carry a formatted message and the stream position
 * reached.
 */
#include "saveCounts.h"

#include <cstdarg>
#include <cstdio>

void throw_load(InputStream& in, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  throw InputStream::Exception(buf, in.tell());
}

uint32_t read_count(InputStream& in, uint32_t max, int bytesPerItem, const char* what) {
  uint32_t n;
  in.get(n);
  if (n > max) throw_load(in, "%s %u above %u", what, n, max);
  int64_t left = in.bytesLeft();
  // The product is widened to 64 bits first: 2000000000 items of 4 bytes would overflow 32.
  if (int64_t(n) * bytesPerItem > left) throw_load(in, "%s %u exceeds the %lld bytes left", what, n, (long long)left);
  return n;
}
