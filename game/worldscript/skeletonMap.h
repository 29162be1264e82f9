// Signed, randomly roughened distance fields of a bit mask: positive inside,
// negative outside, ridges along the mask's skeleton. Both draw from the
// shared generator in a fixed order (one draw per edge cell, then eight per
// relaxed cell), so they run serially.
#pragma once

#include "bitMap.h"
#include "hmapMask.h"

// Relaxes the whole map in alternating buffers until a pass reaches no new cell.
HmapMask* make_skeleton_map(BitMap* map, float noise);
// Spreads wavefronts from the edge, relaxing from every cell once.
HmapMask* fast_skeleton_map(BitMap* map, float noise);
