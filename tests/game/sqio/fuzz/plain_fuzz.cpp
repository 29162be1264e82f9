// libFuzzer target: any bytes to the plain reader. A failure is a stream
// exception with the stack as it was; what loads saves and loads again to an
// equal value.
#include <cstddef>
#include <cstdint>

#include "misc/qy_memStreams.h"
#include "misc/qy_time.h"
#include "sqio.h"
#include "squirrel/sqbind.h"
#include "valueGraphs.h"

// libFuzzer calls this once, before the first input: the log stamps its lines
// with the clock, which starts here as it does at the program's start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_timer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SQVM* vm = sqbind::create_vm(1024);
  SQInteger top = sq_gettop(vm);
  sqbind::SqObject value;
  try {
    MemInputStream in(data, int(size));
    value = load_data(in, vm);
  } catch (const InputStream::Exception&) {
    if (sq_gettop(vm) != top) __builtin_trap();
    return 0;
  }
  if (sq_gettop(vm) != top) __builtin_trap();
  MemOutputStream first;
  save_data(value, first);
  MemInputStream again(first.bytes.data, first.bytes.size());
  sqbind::SqObject back = load_data(again, vm);
  if (!ValueGraphs(vm).equal(value.obj, back.obj)) __builtin_trap();
  return 0;
}
