// The state's terrain block. Blocks come from the game-logic module and are
// never freed here: a state hands its block back to `earthsea_pool` when it
// ends, and the module gives it out again.
#pragma once

#include "cont/qy_dynArray.h"
#include "gen/earthseaData.h"

struct Earthsea {
  EarthseaData* data;  // null only while no module is bound

  Earthsea();
  // Takes a fresh block and copies only the surface layer: the step itself
  // writes the heights and the fluid cells of the new block.
  Earthsea(const Earthsea& src);
  Earthsea& operator=(const Earthsea&) = delete;
  ~Earthsea();
};

extern DynArray<EarthseaData*> earthsea_pool;

// cur_state's block; null without a current state.
EarthseaData* cur_state_earthsea();
// The land a frame may read while a step runs: render_state_1's, which a step
// only reads, where HeightmapData::hmap follows the block the step writes; that
// one without a render state.
const float* shown_land();
