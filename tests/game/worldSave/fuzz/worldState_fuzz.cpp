// libFuzzer target: any bytes as a world-state record, read through a stream
// that serves the terrain layers from a fixed block so that inputs stay
// small. After each input the state is destroyed; a failed load must have
// left no entity, empty pools, no id remap, no script objects and the class
// count as it was.
#include <physfs.h>


#include "entityIdRemap.h"
#include "gen/gameobjFuncTable.h"
#include "misc/qy_time.h"
#include "scriptData.h"
#include "smallTerrainStreams.h"
#include "squirrel/sqbind.h"
#include "squirrel/sqbind_vec4f.h"
#include "worldScriptVm.h"
#include "testTerrainBlocks.h"
#include "worldStateSave.h"

sqbind::SqObject get_savegame_globals() { return sqbind::SqObject(); }

// Inputs that loaded whole, for the mutation driver's report.
long fuzz_inputs_loaded = 0;

namespace {

SQVM* open_vm() {
  PHYSFS_init(nullptr);
  SQVM* vm = sqbind::create_vm(1024);
  bind_vec4f(vm);
  // walk: the shared-values seed's behaviour names it
  const char script[] =
      "class Pers { </ persistent = true /> a = 1; } function fn() {} saved <- {}; function walk(obj) { return 1 }";
  sqbind::compile_buffer(vm, script, int(sizeof(script) - 1), "fuzz");
  sq_pushroottable(vm);
  sq_call(vm, 1, SQFalse, SQTrue);
  sq_poptop(vm);
  set_world_script_vm(vm);
  gameobj_func_table.alloc_earthsea = &new_test_block;
  return vm;
}

bool pools_empty(GameObjWorldState& s) {
  bool empty = true;
#define QY_POOL_EMPTY_C(N, ...) empty = empty && s.pool##N.capacity == 0;
  QY_GAMEOBJ_COMPONENTS(QY_POOL_EMPTY_C, QY_NOTHING_F, QY_NOTHING_E)
  return empty;
}

}  // namespace

// libFuzzer calls this once, before the first input: the log stamps its lines
// with the clock, which starts here as it does at the program's start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_timer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SQVM* vm = open_vm();
  SQInteger top = sq_gettop(vm);
  uint32_t classes = GameObjWorldState::numClasses.load();
  {
    GameObjWorldState state(nullptr);
    SmallTerrainInput in(data, int(size));
    try {
      deserialize(state, in);
      abandon_script_data_pass();
      fuzz_inputs_loaded++;
    } catch (const InputStream::Exception&) {
      if (!state.entityMap.empty() || !pools_empty(state) || GameObjWorldState::numClasses.load() != classes ||
          script_data_objects.size() != 0)
        __builtin_trap();
    }
    if (!loadedEntityMap.empty() || sq_gettop(vm) != top) __builtin_trap();
  }
  return 0;
}
