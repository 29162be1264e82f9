#include "sqio.h"
#include "sqioFormat.h"

void write_plain(SQVM* vm, int idx, OutputStream& out, int depth) {
  if (write_scalar(vm, idx, out)) return;
  check_output_depth(depth);
  idx = int(idx < 0 ? sq_gettop(vm) + 1 + idx : idx);
  SQObjectType type = sq_gettype(vm, idx);
  if (type == OT_ARRAY) {
    SQInteger n = sq_getsize(vm, idx);
    out.put(uint8_t(kTagArray));
    out.put(uint32_t(n));
    for (SQInteger i = 0; i < n; i++) {
      sq_pushinteger(vm, i);
      sq_rawget(vm, idx);
      write_plain(vm, -1, out, depth + 1);
      sq_poptop(vm);
    }
  } else if (type == OT_TABLE) {
    out.put(uint8_t(kTagTable));
    int countPos = begin_count(out);
    uint32_t count = 0;
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, idx))) {
      write_plain(vm, -2, out, depth + 1);
      write_plain(vm, -1, out, depth + 1);
      sq_pop(vm, 2);
      count++;
    }
    sq_poptop(vm);
    patch_count(out, countPos, count);
  } else {
    throw_output("unsupported Squirrel data type %X", unsigned(type));
  }
}

void save_data(const sqbind::SqObject& value, OutputStream& out) {
  if (!value.vm) {
    out.put(uint8_t(kTagNull));
    return;
  }
  StackRestore restore(value.vm);
  sq_pushobject(value.vm, value.obj);
  write_plain(value.vm, -1, out, 0);
}
