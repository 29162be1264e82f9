// libFuzzer target: any bytes as serialized bytecode. Reading must refuse what it
// cannot verify; what it accepts runs under an operation budget.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "squirrel.h"
#include "../../../../libs/squirrel/code/sqvm.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

SQInteger read_input(SQUserPointer up, SQUserPointer p, SQInteger n) {
  auto* in = static_cast<Input*>(up);
  if (n < 0 || in->pos + size_t(n) > in->size) return -1;
  memcpy(p, in->data + in->pos, size_t(n));
  in->pos += size_t(n);
  return n;
}

void discard(HSQUIRRELVM, const SQChar*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t blocks = sq_vm_live_blocks();
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, discard, discard);
  v->_opbudget = 20000;
  Input in{data, size, 0};
  if (SQ_SUCCEEDED(sq_readclosure(v, read_input, &in))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQFalse);
    sq_pop(v, 1);
    sq_collectgarbage(v);
  }
  sq_close(v);
  if (sq_vm_live_blocks() != blocks) __builtin_trap();  // the VM kept memory after closing
  return 0;
}
