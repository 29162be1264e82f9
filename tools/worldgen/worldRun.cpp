/*
 * Drives a world through its stages: construct, load, generate, then any number of fluid steps,
 * with hashes readable at each point. The current terrain is always cur; a fluid step fills next
 * and swaps the two. setBlock has to follow, since the script and simulation are not handed the
 * block to write.
 */
#include "worldRun.h"

#include <cstring>

#include "fluidSim.h"
#include "hmData.h"
#include "misc/qy_random.h"
#include "mtask/multiTask.h"
#include "worldHost.h"

using namespace HeightmapData;

uint64_t fnv1a(const void* bytes, size_t n, uint64_t h) {
  for (size_t k = 0; k < n; k++) h = (h ^ static_cast<const uint8_t*>(bytes)[k]) * 1099511628211ull;
  return h;
}

WorldRun::WorldRun(uint64_t seed) {
  setBlock(cur.get());
  reset();
  // Seed 0 is replaced, so it gives the same state as seed 1.
  game_rnd_seed = seed ? seed : 1;
}

bool WorldRun::load(const char* mode) {
  error = open_world_script(mode);
  return error.empty();
}

void WorldRun::generate(const char* name) {
  error = run_world_script(name, phaseTimes, palette);
  memcpy(cur->targetHmap, cur->hmap, sizeof(float) * HMAP_CELLS);
}

void WorldRun::stepFluid() {
  memcpy(next->hmap, cur->hmap, sizeof(float) * HMAP_CELLS);
  memcpy(next->targetHmap, cur->targetHmap, sizeof(float) * HMAP_CELLS);
  memcpy(static_cast<void*>(next->surface), cur->surface, sizeof(Surface) * HMAP_CELLS);
  setBlock(next.get());
  // The step must finish before the swap, so this thread processes tasks itself until root is
  // done.
  DummyTask root("fluid step");
  root.addSub(simWater(cur->water));
  root.schedule();
  while (!root.isFinished()) MultiTask::processTasks(false, 0);
  cur.swap(next);
  setBlock(cur.get());
}

LayerHashes WorldRun::hashes() const {
  LayerHashes h;
  h.land = fnv1a(cur->hmap, sizeof(float) * HMAP_CELLS);
  h.target = fnv1a(cur->targetHmap, sizeof(float) * HMAP_CELLS);
  h.water = fnv1a(cur->water, sizeof(Water) * HMAP_CELLS);
  h.surface = fnv1a(cur->surface, sizeof(Surface) * HMAP_CELLS);
  // Passing the previous result as the start value makes this equal one hash over the four layers
  // laid end to end.
  h.all = fnv1a(cur->hmap, sizeof(float) * HMAP_CELLS);
  h.all = fnv1a(cur->targetHmap, sizeof(float) * HMAP_CELLS, h.all);
  h.all = fnv1a(cur->water, sizeof(Water) * HMAP_CELLS, h.all);
  h.all = fnv1a(cur->surface, sizeof(Surface) * HMAP_CELLS, h.all);
  return h;
}
