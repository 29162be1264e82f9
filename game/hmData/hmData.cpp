/*
 * Holds the pointers through which the terrain code reaches its current block, and the default
 * write hooks. setBlock redirects all four layers together, and later reads and writes follow it.
 * The block is borrowed, so it must outlive its use here. reset and the height defaults write
 * surface, so they need a setBlock call first.
 */
#include "hmData.h"

#include "landMovingSounds.h"

namespace HeightmapData {

namespace {

// Flat dry land for queries (scripts, effects) made before the first world exists.
float no_world_heights[HMAP_CELLS];
Water no_world_water[HMAP_SIZE][HMAP_SIZE];

}  // namespace

float* hmap = no_world_heights;
float* target_hmap = no_world_heights;
Water (*water)[HMAP_SIZE] = no_world_water;
Surface* surface = nullptr;

void setBlock(EarthseaData* block) {
  hmap = block->hmap;
  target_hmap = block->targetHmap;
  // The block's fluid layer is flat; the cast only gives it rows, and water_cell undoes it for
  // flat indexing.
  water = reinterpret_cast<Water(*)[HMAP_SIZE]>(block->water);
  surface = block->surface;
}

void reset() {
  stopSounds();
  for (int i = 0; i < HMAP_CELLS; i++) {
    hmap[i] = 0;
    target_hmap[i] = 0;
    surface[i].color = 0xFF808080u;
    surface[i].topColor = 0;
    surface[i].building = 0;
    water_cell(i) = Water{};
  }
  clear_land_sound_slots();
}

}  // namespace HeightmapData

using namespace HeightmapData;

void default_apply_cell(int x, int z, BuildingCell c) {
  if (!c.tile) return;
  Surface& s = surface[hmap_index(x, z)];
  // The top byte holds the marks, so those already set survive a new tile.
  s.building = (s.building & 0xFF000000u) | (c.raw & 0xFFFFFFu) | MARK_HOUSE << 24;
}

void default_apply_height(int x, int z, float h) {
  int i = hmap_index(x, z);
  hmap[i] = h;
  surface[i].topColor = 0;
}

void default_apply_target_height(int x, int z, float h) {
  int i = hmap_index(x, z);
  target_hmap[i] = h;
  surface[i].topColor = 0;
}

void default_apply_both_heights(int x, int z, float h) {
  int i = hmap_index(x, z);
  hmap[i] = target_hmap[i] = h;
  surface[i].topColor = 0;
}

// Callers go through these objects so that a replacement sees the write; a replacement can still
// call the default itself. An emptied hook throws std::bad_function_call when called.
std::function<void(int, int, BuildingCell)> apply_cell = default_apply_cell;
std::function<void(int, int, float)> apply_height = default_apply_height;
std::function<void(int, int, float)> apply_target_height = default_apply_target_height;
std::function<void(int, int, float)> apply_both_heights = default_apply_both_heights;
