// Buildings on the terrain: testing a site, placing a building, measuring how
// the ground under a standing one was deformed or flooded, wrecking it into
// rubble and darkening its ground. Each visits the scheme's footprint through
// BuildingScheme::apply, so it sees exactly the cells and corners a placement
// writes. They read and write the newest terrain through HeightmapData and draw
// from game_rnd_seed; none may run beside another user of either.
#pragma once

#include "buildingScheme.h"

// True when (mark & mask) == value under every placed cell; false for no scheme.
bool can_spawn_building(int x, int z, int orient, BuildingScheme* scheme, unsigned mask, unsigned value);
// The mean target height under the placed corners; 0 without any.
float calc_building_placement_y(int x, int z, int orient, BuildingScheme* scheme);
// Through the write hooks: both heights at once, or the targets only, so that
// the land moves to the building over the following steps.
bool spawn_building(int x, int z, int orient, float y, BuildingScheme* scheme, bool setBothHeights);
// Clears the scheme's tiles (with the module's rubble effect where the
// replacement, if any, has no tile) and lowers and greys every corner.
void spawn_rubble(int x, int z, int orient, float y, BuildingScheme* scheme, bool fx, BuildingScheme* replacement);
// How far the ground moved out of the building's shape, ignoring a uniform
// shift; water and lava get the mean fluid depths under the corners.
float compute_deformation_damage(int x, int z, int orient, BuildingScheme* scheme, float& water, float& lava);
// Blends the top colour of the cell's four corners toward dark grey.
void apply_building_visual_damage(int x, int z);
