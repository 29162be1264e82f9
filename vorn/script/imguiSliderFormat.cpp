#include "imguiSliderFormat.h"

#include <cstring>

namespace {

// Skips up to two digits; false when a third follows.
bool skip_digits(const char*& p) {
  for (int i = 0; i < 2 && *p >= '0' && *p <= '9'; i++) p++;
  return !(*p >= '0' && *p <= '9');
}

// Reads one conversion after its '%'; false for anything but a plain float one.
bool read_float_conversion(const char*& p) {
  while (*p && strchr("-+ #0", *p)) p++;
  if (!skip_digits(p)) return false;
  if (*p == '.') {
    p++;
    if (!skip_digits(p)) return false;
  }
  if (!*p || !strchr("fFeEgGaA", *p)) return false;
  p++;
  return true;
}

}  // namespace

bool is_single_float_format(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      p++;
      continue;
    }
    if (!read_float_conversion(p) || ++conversions > 1) return false;
  }
  return conversions == 1;
}
