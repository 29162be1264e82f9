// libFuzzer target: any bytes as a script. Compiling must never crash; what
// compiles runs under an operation budget, so loops and recursion end.
#include <cstddef>
#include <cstdint>

#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"
#include "../../../../libs/squirrel/code/sqvm.h"

static void discard(HSQUIRRELVM, const SQChar*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t blocks = sq_vm_live_blocks();
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, discard, discard);
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  v->_opbudget = 20000;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar*>(data), SQInteger(size), "fuzz", SQFalse))) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQFalse);
    sq_pop(v, 1);
    sq_collectgarbage(v);
  }
  sq_close(v);
  if (sq_vm_live_blocks() != blocks) __builtin_trap();  // the VM kept memory after closing
  return 0;
}
