/*
 * Encodes and decodes the tagged scalars that script data is built from, and gives readers and
 * writers their shared guards. A value is one tag byte followed by its payload; a reader takes the
 * tag itself and hands it to read_scalar, so write_scalar and read_scalar must agree on tags and
 * payload widths. Both return false for other types with nothing written or pushed, which leaves
 * those to the caller. Failures leave as stream exceptions.
 */
#include "sqioFormat.h"

#include <cstdarg>
#include <cstdio>

#include "sqio.h"

void throw_input(InputStream& in, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Messages are cut at 511 characters.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw InputStream::Exception(text, in.tell());
}

void throw_output(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw OutputStream::Exception(text, -1);
}

uint32_t read_bounded_count(InputStream& in, int bytesPerItem, const char* what) {
  uint32_t count;
  in.get(count);
  // Dividing the bytes left, not multiplying the count, keeps a huge count from wrapping past the
  // test: with 100 bytes left and 8 per item, 12 passes and 13 throws. bytesPerItem must not be
  // zero.
  if (count > uint32_t(in.bytesLeft()) / uint32_t(bytesPerItem))
    throw_input(in, "%s %u exceeds the %d bytes left", what, count, in.bytesLeft());
  return count;
}

void check_input_depth(InputStream& in, int depth) {
  if (depth > kMaxScriptDataDepth) throw_input(in, "script data nested deeper than %d levels", kMaxScriptDataDepth);
}

void check_output_depth(int depth) {
  if (depth > kMaxScriptDataDepth)
    throw_output("script data nested deeper than %d levels (a cyclic structure?)", kMaxScriptDataDepth);
}

bool write_scalar(SQVM* vm, int idx, OutputStream& out) {
  switch (sq_gettype(vm, idx)) {
    case OT_NULL:
      out.put(uint8_t(kTagNull));
      return true;
    case OT_BOOL: {
      SQBool b;
      sq_getbool(vm, idx, &b);
      out.put(uint8_t(kTagBool));
      out.put(uint8_t(b ? 1 : 0));
      return true;
    }
    case OT_INTEGER: {
      SQInteger i;
      sq_getinteger(vm, idx, &i);
      out.put(uint8_t(kTagInteger));
      // Stored as 32 bits whatever the width of SQInteger, to match the int32_t in read_scalar.
      out.put(int32_t(i));
      return true;
    }
    case OT_FLOAT: {
      SQFloat f;
      sq_getfloat(vm, idx, &f);
      out.put(uint8_t(kTagFloat));
      out.put(float(f));
      return true;
    }
    case OT_STRING: {
      const SQChar* s;
      SQInteger n;
      sq_getstringandsize(vm, idx, &s, &n);
      out.put(uint8_t(kTagString));
      // The length replaces a terminator, so embedded zeros survive.
      out.put(uint32_t(n));
      out.write(s, int(n));
      return true;
    }
    default:
      return false;
  }
}

bool read_scalar(uint8_t tag, InputStream& in, SQVM* vm) {
  switch (tag) {
    case kTagNull:
      sq_pushnull(vm);
      return true;
    case kTagBool: {
      uint8_t b;
      in.get(b);
      sq_pushbool(vm, b != 0);
      return true;
    }
    case kTagString: {
      // Bounded before the scratch buffer is sized by it.
      uint32_t n = read_bounded_count(in, 1, "string length");
      SQChar* buffer = sq_getscratchpad(vm, SQInteger(n));
      in.read(buffer, int(n));
      sq_pushstring(vm, buffer, SQInteger(n));
      return true;
    }
    case kTagInteger: {
      int32_t i;
      in.get(i);
      sq_pushinteger(vm, i);
      return true;
    }
    case kTagFloat: {
      float f;
      in.get(f);
      sq_pushfloat(vm, f);
      return true;
    }
    default:
      return false;
  }
}

int begin_count(OutputStream& out) {
  int pos = out.tell();
  out.put(uint32_t(0));
  return pos;
}

void patch_count(OutputStream& out, int countPos, uint32_t count) {
  int end = out.tell();
  out.seek(countPos);
  out.put(count);
  // Back to the end, or the next write would land on the elements after the count.
  out.seek(end);
}
