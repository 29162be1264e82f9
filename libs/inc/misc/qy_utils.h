// Bounded text on the stack: TempString<N> and sformat<N>.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "misc/qy_fatal.h"

// A fixed buffer of N characters returned by value; at most N - 1 characters fit.
template <int N>
struct TempString {
  char buf[N];

  TempString() { buf[0] = 0; }
  TempString(const char* s, int len = -1) { set(s, len); }

  void set(const char* s, int len = -1) {
    if (!s) {
      buf[0] = 0;
      return;
    }
    int l = len < 0 ? int(strlen(s)) : len;
    const int BS = N;
    ASSERT(l<BS);
    memmove(buf, s, size_t(l));
    buf[l] = 0;
  }
  operator const char*() const { return buf; }
  static constexpr int bufSize() { return N; }
};

// Formats into buf; a result that fails or does not fit leaves "".
template <int N>
char* vsformat(char (&buf)[N], const char* format, va_list args) {
  buf[0] = 0;
  int n = vsnprintf(buf, N, format, args);
  if (n < 0 || n >= N) buf[0] = 0;
  return buf;
}

template <int N>
__attribute__((format(printf, 2, 3))) char* sformat(char (&buf)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsformat(buf, format, args);
  va_end(args);
  return buf;
}
