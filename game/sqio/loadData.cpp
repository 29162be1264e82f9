/*
 * Rebuilds a tree of plain script values on the VM's stack: read_plain pushes one value per call
 * and recurses through the array and table readers for nested ones.
 */
#include "sqio.h"
#include "sqioFormat.h"

namespace {

void read_plain_array(InputStream& in, SQVM* vm, int depth) {
  uint32_t n = read_bounded_count(in, 1, "array count");
  sq_newarray(vm, SQInteger(n));
  for (uint32_t i = 0; i < n; i++) {
    sq_pushinteger(vm, SQInteger(i));
    read_plain(in, vm, depth + 1);
    sq_rawset(vm, -3);
  }
}

void read_plain_table(InputStream& in, SQVM* vm, int depth) {
  // An entry takes at least two bytes, the key's tag and the value's.
  uint32_t n = read_bounded_count(in, 2, "table count");
  sq_newtableex(vm, SQInteger(n));
  for (uint32_t i = 0; i < n; i++) {
    // Noted before the entry is read, so the error points at its key.
    int keyPos = in.tell();
    read_plain(in, vm, depth + 1);
    read_plain(in, vm, depth + 1);
    if (SQ_FAILED(sq_newslot(vm, -3, SQFalse)))
      throw InputStream::Exception("invalid table key in loadData", keyPos);
  }
}

}  // namespace

void read_plain(InputStream& in, SQVM* vm, int depth) {
  uint8_t tag;
  in.get(tag);
  if (read_scalar(tag, in, vm)) return;
  if (tag == kTagArray || tag == kTagTable) {
    check_input_depth(in, depth);
    return tag == kTagArray ? read_plain_array(in, vm, depth) : read_plain_table(in, vm, depth);
  }
  throw_input(in, "unknown Squirrel data type in loadData: %X", unsigned(tag));
}

sqbind::SqObject load_data(InputStream& in, SQVM* vm) {
  StackRestore restore(vm);
  read_plain(in, vm, 0);
  // Built before restore's destructor runs, while the value is still on the stack.
  return sqbind::SqObject(vm, -1);
}
