// Steps the fixture terrain and prints one hash of its layers: started by the
// determinism test with different task-thread counts (QY_TASK_THREADS).
#include <cstdio>
#include <cstdlib>

#include "fluidWorld.h"
#include "misc/qy_noise.h"
#include "terrainFixture.h"

int main(int argc, char** argv) {
  int steps = argc > 1 ? atoi(argv[1]) : 50;
  init_multi_task(0);
  game_noise.init(1234);
  FluidWorld world;
  terrain_fixture::build(99);
  for (int s = 0; s < steps; s++) world.step();
  printf("HASH %d %016llx\n", task_worker_count.load(), static_cast<unsigned long long>(world.hash()));
  close_multi_task();
  return 0;
}
