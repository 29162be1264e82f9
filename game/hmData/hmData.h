// The terrain of the newest world state. `HeightmapData` is a namespace of
// pointers, not an object: they address the layers of one terrain block (the
// step's new state during a step, the generated world during generation), and
// every terrain operation reads and writes through them; until the first world
// exists, land, target and fluid address a flat dry grid (surface stays null).
// Buildings and heights are stored through four replaceable write hooks, so that
// the building editor can watch or redirect every write.
#pragma once

#include <functional>

#include "gen/earthseaData.h"

class MultiTask;

namespace HeightmapData {

extern float* hmap;
extern float* target_hmap;
extern Water (*water)[HMAP_SIZE];  // rows of 512 cells, indexed [z][x]
extern Surface* surface;

// Points the four layers at a block.
void setBlock(EarthseaData* block);
inline Water& water_cell(int index) { return reinterpret_cast<Water*>(water)[index]; }

// Land and target 0, surface colour 0xFF808080 with no overlay, building or
// marks, every fluid cell 0; stops the land sounds first and clears their slots.
void reset();

// One step of land movement from the source arrays into the destination arrays,
// with the land-moving sounds of the eight octants around the camera.
void updateHmap(float rate, const float* srcLand, const float* srcTarget, float* dstLand, float* dstTarget);
void stopSounds();

}  // namespace HeightmapData

// The write hooks; each wraps its coordinates. Replaceable by other subsystems.
extern std::function<void(int x, int z, BuildingCell c)> apply_cell;
extern std::function<void(int x, int z, float h)> apply_height;
extern std::function<void(int x, int z, float h)> apply_target_height;
extern std::function<void(int x, int z, float h)> apply_both_heights;

// The installed defaults: a cell without a tile changes nothing; a tile stores
// bits 0..23 and adds MARK_HOUSE; every height write removes the overlay.
void default_apply_cell(int x, int z, BuildingCell c);
void default_apply_height(int x, int z, float h);
void default_apply_target_height(int x, int z, float h);
void default_apply_both_heights(int x, int z, float h);
