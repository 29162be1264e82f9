// A world made and stepped through the loaded stand-in module, as the scene
// will: the root of each step under a waiting task, the caller running tasks,
// then the rotation of the states.
#pragma once

#include <cstdint>

#include "misc/qy_system.h"

// Loads the full stand-in and binds it.
LibraryHandle load_stand_in();
// A new world on flat land at `height` (both land layers, no fluid).
void make_flat_world(float height);
void step_world();
// FNV-1a over the current state's rows, every plain field of every live
// component, the contacts, the broad phase's leaves, the land, the water and
// the game generator's seed.
uint64_t world_digest();
