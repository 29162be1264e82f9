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
// FNV-1a over the current state's rows, every live component's bytes that are
// plain values, the contacts, the broad phase's leaves and the land.
uint64_t world_digest();
