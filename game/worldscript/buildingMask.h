// The world script's mask of the grid vertices a building placement sets.
#pragma once

#include "bitMap.h"

// Null when the scheme cannot be loaded; otherwise a new mask (the caller owns
// it) with a set cell at every corner the placement at (x, z, orient) writes.
BitMap* make_building_mask(const char* name, int x, int z, int orient);
