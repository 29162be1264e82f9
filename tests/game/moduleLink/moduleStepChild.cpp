// Steps the fixture world through the stand-in 200 times with the task threads
// QY_TASK_THREADS asks for (flocks, scripted leaders and rigs included) and writes the world's digest after every
// step to the file it is given: the log shares stdout, and a worker's line can land inside a digest line there.
#include <cstdio>

#include "gen/gameobjFuncTable.h"
#include "misc/qy_random.h"
#include "moduleBinding.h"
#include "moduleFixture.h"
#include "moduleWorld.h"
#include "mtask/multiTask.h"
#include "squirrel/sqbind.h"
#include "worldScriptVm.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 1;
  init_multi_task(0);
  game_rnd_seed = 1;
  LibraryHandle module = load_stand_in();
  if (!module) return 2;
  make_flat_world(5.0f);
  fill_fixture_world();
  SQVM* vm = nullptr;
  if (!fill_fixture_scripts(&vm, 4)) return 3;
  for (int n = 1; n <= 200; n++) {
    fixture_before_step(n);
    step_world();
    fprintf(out, "%d %016llx\n", n, static_cast<unsigned long long>(world_digest()));
  }
  gameobj_func_table.release_gameobj_world();
  set_world_script_vm(nullptr);
  sqbind::close_vm(vm);
  gameobj_func_table.close_gameobj();
  unlink_gameobj();
  close_multi_task();
  free_library(module);
  return fclose(out) == 0 ? 0 : 4;
}
