// The step's entry, apart from the graph so that only the program needs the
// game-object world's current state.
#include "fluidSim.h"
#include "gen/earthsea.h"

MultiTask* HeightmapData::simWater() {
  EarthseaData* cur = cur_state_earthsea();
  return simWater(cur ? cur->water : nullptr);
}
