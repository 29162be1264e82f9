// Shared pieces of the readers and writers: tags, bounded counts, errors.
#pragma once

#include <cstdint>

#include "misc/qy_streams.h"
#include "squirrel/sqbind_core.h"

enum ScriptDataTag : uint8_t {
  kTagNull = 0,
  kTagBool = 1,
  kTagString = 2,
  kTagInteger = 3,
  kTagFloat = 4,
  kTagArray = 5,
  kTagTable = 6,
  kTagFunction = 7,
  kTagMethod = 8,
  kTagInstance = 9,
  kTagNewObject = 10,
  kTagReference = 11,
  kTagEntityId = 12,
  kTagBitMap = 100,
  kTagVec4f = 101,
};

[[noreturn]] void throw_input(InputStream& in, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void throw_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A count read from the stream whose items need at least `bytesPerItem` bytes each.
uint32_t read_bounded_count(InputStream& in, int bytesPerItem, const char* what);
void check_input_depth(InputStream& in, int depth);
void check_output_depth(int depth);

// Writes null, bool, integer, float or string at stack index idx; false for other types.
bool write_scalar(SQVM* vm, int idx, OutputStream& out);
// Reads the payload of tags 0 to 4 and pushes the value; false for other tags.
bool read_scalar(uint8_t tag, InputStream& in, SQVM* vm);

// The plain format, also used for the names in script data.
void write_plain(SQVM* vm, int idx, OutputStream& out, int depth);
void read_plain(InputStream& in, SQVM* vm, int depth);

// Writes the placeholder count of a table and, later, the count it stands for.
int begin_count(OutputStream& out);
void patch_count(OutputStream& out, int countPos, uint32_t count);

// The array or table at the absolute index idx: its tag, count and elements
// (a table's as key then value), each written by write(vm, index, out, depth).
template <class Write>
void write_container(SQVM* vm, int idx, OutputStream& out, int depth, Write write) {
  if (sq_gettype(vm, idx) == OT_ARRAY) {
    SQInteger n = sq_getsize(vm, idx);
    out.put(uint8_t(kTagArray));
    out.put(uint32_t(n));
    for (SQInteger i = 0; i < n; i++) {
      sq_pushinteger(vm, i);
      sq_rawget(vm, idx);
      write(vm, -1, out, depth + 1);
      sq_poptop(vm);
    }
    return;
  }
  out.put(uint8_t(kTagTable));
  int countPos = begin_count(out);
  uint32_t count = 0;
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, idx))) {
    write(vm, -2, out, depth + 1);
    write(vm, -1, out, depth + 1);
    sq_pop(vm, 2);
    count++;
  }
  sq_poptop(vm);
  patch_count(out, countPos, count);
}

// Restores the VM's stack top when a reader or writer leaves by an exception.
struct StackRestore {
  SQVM* vm;
  SQInteger top;
  explicit StackRestore(SQVM* v) : vm(v), top(v ? sq_gettop(v) : 0) {}
  ~StackRestore() {
    if (vm) sq_settop(vm, top);
  }
};
