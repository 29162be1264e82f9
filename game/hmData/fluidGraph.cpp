// The task graph of one fluid step:
//   fsim main -> fsim2 end -> spawner (64, 64) -> (0, 64) -> (64, 0) -> (0, 0) -> fsim1 -> 128 x acc flow
// Each spawner adds its phase's 16 move tasks when it first runs, i.e. after the
// phase before it (or every flux task) has finished.
#include "fluidSim.h"
#include "misc/qy_profiler.h"
#include "misc/qy_utils.h"
#include "mtask/multiTask.h"

namespace {

constexpr uint32_t FSIM_BLOCK_COLOR = 0xFF3070C0u;
using HeightmapData::Water;

void spawn_move_phase(SpawningTask* spawner, const Water* src, int xOff, int zOff) {
  ProfilerBlock block("spawn water sim 2", FSIM_BLOCK_COLOR);
  // This phase is the innermost of the chain, so it starts once the flux tasks are done; that
  // makes it the place to switch the timers.
  if (xOff == 0 && zOff == 0) {
    fsim1Timing.stop();
    fsim2Timing.start();
  }
  char name[64];
  sformat(name, "move water %d %d", xOff, zOff);
  // Starts 128 cells apart give 4 x 4 blocks. The captures are by value because the tasks run
  // after these loops have ended.
  for (int z0 = zOff; z0 < HMAP_SIZE; z0 += 2 * MOVE_BLOCK)
    for (int x0 = xOff; x0 < HMAP_SIZE; x0 += 2 * MOVE_BLOCK)
      spawner->addSub(new FuncTask(name, [src, x0, z0](FuncTask*) {
        fluid_move_block(src, x0, z0);
        return MultiTask::KILL;
      }));
}

// The parent does no work itself; it gives the first spawner a single task to wait for in place of
// the 128 row tasks (512 / 4).
MultiTask* flux_phase(const Water* src) {
  MultiTask* fsim1 = new FuncTask("fsim1", [](FuncTask*) { return MultiTask::KILL; });
  for (int z0 = 0; z0 < HMAP_SIZE; z0 += FLUX_TASK_ROWS)
    fsim1->addSub(new FuncTask("acc flow", [src, z0](FuncTask*) {
      fluid_flux_rows(src, z0, FLUX_TASK_ROWS);
      return MultiTask::KILL;
    }));
  return fsim1;
}

void spawn_water_sim(SpawningTask* main, const Water* src) {
  ProfilerBlock block("spawn water sim", FSIM_BLOCK_COLOR);
  // Leaving before the timers start keeps start and stop paired, as no later task would stop them.
  if (!src) return;
  fsim1Timing.start();
  MultiTask* prev = flux_phase(src);
  for (int zOff = 0; zOff <= MOVE_BLOCK; zOff += MOVE_BLOCK)
    for (int xOff = 0; xOff <= MOVE_BLOCK; xOff += MOVE_BLOCK) {
      char name[64];
      sformat(name, "fsim2 spawner %d %d", xOff, zOff);
      auto* spawner = new SpawningTask(name, [src, xOff, zOff](SpawningTask* t) { spawn_move_phase(t, src, xOff, zOff); });
      // The previous phase becomes a subtask of this one, so the spawner created last runs last
      // and the phases cannot overlap.
      spawner->addSub(prev);
      prev = spawner;
    }
  auto* end = new FuncTask("fsim2 end", [](FuncTask*) {
    fsim2Timing.stop();
    return MultiTask::KILL;
  });
  end->addSub(prev);
  main->addSub(end);
}

}  // namespace

// Nothing is built until the returned task runs. Until "fsim2 end", src must stay valid and be a
// different layer from the one HeightmapData::water addresses, since flux tasks read neighbouring
// source cells while others write.
MultiTask* HeightmapData::simWater(const Water* src) {
  return new SpawningTask("fsim main", [src](SpawningTask* main) { spawn_water_sim(main, src); });
}
