/*
 * Writes a tree of plain script values, handing write_plain to write_container for the nested
 * ones.
 */
#include "sqio.h"
#include "sqioFormat.h"

void write_plain(SQVM* vm, int idx, OutputStream& out, int depth) {
  if (write_scalar(vm, idx, out)) return;
  check_output_depth(depth);
  // Later pushes would shift what a negative index names: with 5 values on the stack, -1 becomes
  // 5.
  idx = int(idx < 0 ? sq_gettop(vm) + 1 + idx : idx);
  SQObjectType type = sq_gettype(vm, idx);
  if (type != OT_ARRAY && type != OT_TABLE) throw_output("unsupported Squirrel data type %X", unsigned(type));
  write_container(vm, idx, out, depth, write_plain);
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
