// Wrecking a building: its tiles leave the surface (with the module's rubble
// effect unless a replacement building keeps a tile there) and every corner
// sinks toward y by a random share of the building's height and turns grey.
// The draws follow the corners in apply's order, so the rubble is reproducible.
#include "buildingPlacement.h"
#include "gen/gameobjFuncTable.h"
#include "hmData.h"
#include "misc/qy_random.h"

using namespace HeightmapData;

static void demolish_cell(int cx, int cz, BuildingCell cell, bool fx, BuildingCell replacementCell) {
  if (!cell.tile) return;
  Surface& s = surface[hmap_index(cx, cz)];
  if (!s.hasBuilding()) return;
  s.building &= ~BUILDING_TILE_MASK;
  s.setMarks(s.marks() & ~MARK_HOUSE);
  if (fx && !replacementCell.tile && gameobj_func_table.spawn_rubble_fx) gameobj_func_table.spawn_rubble_fx(cx, cz);
}

static void rubble_corner(int cx, int cz, float height, float y) {
  int i = hmap_index(cx, cz);
  float v = (RndGen::frand(game_rnd_seed) * 0.3f + 0.1f) * height + y;
  if (v > target_hmap[i]) v = target_hmap[i];
  target_hmap[i] = v;
  hmap[i] += (v - hmap[i]) * 0.5f;
  float g = RndGen::frand(game_rnd_seed) * 0.2f + 0.1f;
  float top = RndGen::frand(game_rnd_seed) * 0.1f;
  float alpha = RndGen::frand(game_rnd_seed) * 0.5f - 0.1f;
  surface[i].color = vec4_to_color(make_vec4(g, g, g, 0.0f));
  surface[i].topColor = vec4_to_color(make_vec4(top, top, top, alpha));
}

void spawn_rubble(int x, int z, int orient, float y, BuildingScheme* scheme, bool fx, BuildingScheme* replacement) {
  if (!scheme) return;
  auto cellFn = [&](int cx, int cz, BuildingCell cell) {
    demolish_cell(cx, cz, cell, fx, replacement ? replacement->getCell(cx - x, cz - z) : BuildingCell());
  };
  scheme->apply(x, z, orient, 0.0f, cellFn, [&](int cx, int cz, float h) { rubble_corner(cx, cz, h, y); });
}
