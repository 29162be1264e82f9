// libFuzzer target: any bytes as one script-data load pass (values until the
// bytes end, then the end of the pass) in a fresh VM with a small script,
// vec4f and BitMap. After every input the stack is as it was, the script's
// functions, classes and natives are still in their root slots, and what
// loaded saves and loads again to an equal value graph.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <physfs.h>

#include "bitMap.h"
#include "misc/qy_memStreams.h"
#include "misc/qy_time.h"
#include "scriptData.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"
#include "valueGraphs.h"
#include "worldScriptVm.h"

namespace {

const char kScript[] = R"(
class Base { function hello() { return "base"; } function over() { return 1; } }
class Derived extends Base { function over() { return 2; } }
class Pers {
  </ persistent = true /> a = 1;
  b = 2;
  function onLoaded() { ::count++; }
}
function freeFn() { return 1; }
function bump() { ::count++; }
count <- 0;
)";

using Values = std::vector<sqbind::SqObject>;

// The root slots a save must never replace.
Values protected_slots(SQVM* vm) {
  Values r;
  sq_pushroottable(vm);
  sq_pushnull(vm);
  while (SQ_SUCCEEDED(sq_next(vm, -2))) {
    SQObjectType t = sq_gettype(vm, -1);
    if (t == OT_NATIVECLOSURE || t == OT_CLASS || t == OT_CLOSURE) {
      r.emplace_back(vm, -2);
      r.emplace_back(vm, -1);
    }
    sq_pop(vm, 2);
  }
  sq_pop(vm, 2);
  return r;
}

bool slots_unchanged(SQVM* vm, const Values& before) {
  SQInteger top = sq_gettop(vm);
  bool same = true;
  for (size_t i = 0; same && i < before.size(); i += 2) {
    sq_pushroottable(vm);
    sq_pushobject(vm, before[i].obj);
    HSQOBJECT now;
    same = SQ_SUCCEEDED(sq_rawget(vm, -2)) && SQ_SUCCEEDED(sq_getstackobj(vm, -1, &now)) &&
           now._type == before[i + 1].obj._type && now._unVal.pRefCounted == before[i + 1].obj._unVal.pRefCounted;
    sq_settop(vm, top);
  }
  return same;
}

// One load pass of the bytes; the pass is left open. Objects of the pass are
// copied to `held` so that environments (held weakly by their closures) live on.
bool load_pass(const uint8_t* data, int size, SQVM* vm, Values& values, Values& held) {
  MemInputStream in(data, size);
  try {
    while (in.bytesLeft() > 0 && values.size() < 64) {
      HSQOBJECT raw;
      load_script_data(raw, in, vm);
      values.emplace_back(raw, vm);
      sq_release(vm, &raw);
    }
  } catch (const InputStream::Exception&) {
    abandon_script_data_pass();
    return false;
  }
  for (int i = 0; i < script_data_objects.size(); i++) held.emplace_back(script_data_objects[i], vm);
  return true;
}

void save_pass(const Values& values, MemOutputStream& out) {
  for (const sqbind::SqObject& v : values) save_script_data(v, out);
  finish_saving_script_data(out);
}

void check_round_trip(SQVM* vm, const Values& values) {
  MemOutputStream first;
  save_pass(values, first);
  Values again, held;
  if (!load_pass(first.bytes.data, first.bytes.size(), vm, again, held)) __builtin_trap();
  abandon_script_data_pass();
  ValueGraphs graphs(vm);
  for (size_t i = 0; i < values.size(); i++)
    if (!graphs.equal(values[i].obj, again[i].obj)) __builtin_trap();
}

}  // namespace

// libFuzzer calls this once, before the first input: the log stamps its lines
// with the clock, which starts here as it does at the program's start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_timer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool files = PHYSFS_init(nullptr);  // a script error's call stack names its file
  (void)files;
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  bind_bitmap(vm);
  set_world_script_vm(vm);
  if (!sqbind::compile_buffer(vm, kScript, int(sizeof(kScript) - 1), "fuzz")) __builtin_trap();
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQTrue))) __builtin_trap();
  sq_poptop(vm);
  SQInteger top = sq_gettop(vm);
  {
    Values before = protected_slots(vm);
    Values values, held;
    bool loaded = load_pass(data, int(size), vm, values, held);
    if (loaded) {
      try {
        finish_loading_script_data(vm);
      } catch (const sqbind::SquirrelError&) {
      }
    }
    sq_settop(vm, top);  // as callers do after a failed script call
    if (script_data_objects.size() != 0 || !slots_unchanged(vm, before)) __builtin_trap();
    if (loaded) check_round_trip(vm, values);
    if (sq_gettop(vm) != top) __builtin_trap();
  }
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  return 0;
}
