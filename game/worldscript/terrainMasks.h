// The world-script natives that paint masks onto the newest terrain: land
// heights, fluid depths and the grass cover of the surface.
#pragma once

#include "bitMap.h"
#include "hmapMask.h"
#include "misc/qy_color.h"

void apply_height_mask(HmapMask* mask, const sqbind::SqObject& fn, SQVM* vm);
void apply_minmax_height_masks(HmapMask* lower, HmapMask* upper);
void apply_water_mask(HmapMask* mask, const sqbind::SqObject& fn, SQVM* vm);
// Fills the set cells below level up to it; lava stores negative depths.
void add_lake_fluid(BitMap* mask, float level, bool lava);
// Lays color over the top colour of the dry cells flat enough, by strength,
// fading in over `width` of the flatness below minUp + width / 2.
void add_grass_by_slope(D3dColor color, float strength, float minUp, float width, BitMap* mask);

// The two bit-mask natives into the root table (bind_hmapmask registers the
// three float-mask ones with its class).
void bind_terrain_masks(SQVM* vm);
