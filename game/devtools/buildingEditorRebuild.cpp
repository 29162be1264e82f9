// The editor shows the scheme on the live world. Only the scheme's ground is
// rewritten: its rectangle and a ring around it levelled to the scheme's
// heights and kept dry, the preview's corners set to the copy's heights. What
// the last rebuild wrote is levelled again first, so nothing of an older scheme
// or preview stays. Of the world's seas and lava only a body that touches the
// flat ground and stands above it is emptied, since it would flood the ground
// at once; the rest of the world keeps its land, seas and lava around the
// scheme. The first rebuild on a world keeps the terrain it found, which
// leaving the editor puts back.
#include "buildingEditor.h"
#include "hmData.h"

namespace {

using HeightmapData::hmap;
using HeightmapData::target_hmap;

// Cells of flat ground around the scheme: fluids there would run onto it, and
// the fitted camera stands over it.
constexpr int GROUND_RING = 2;

template <class Fn>
void for_each_corner(const BuildingEditor::Ground& g, Fn&& fn) {
  for (int z = g.z0; z <= g.z1; z++)
    for (int x = g.x0; x <= g.x1; x++) fn(hmap_index(x, z));
}

// Fluid that stands above the flat ground's level 0.
bool floods(int i) {
  const int depth = HeightmapData::water_cell(i).depth();
  return depth != 0 && hmap[i] + float(depth < 0 ? -depth : depth) * (1.0f / DEPTH_SCALE) > 0.0f;
}

// Empties every fluid body that would run onto the ground: a flood fill over
// connected cells of standing fluid from the ring just outside it. A cell is
// emptied when found, so it is never visited twice.
void drain_bodies_touching(const BuildingEditor::Ground& g) {
  DynArray<int> open;
  auto reach = [&open](int x, int z) {
    const int i = hmap_index(x, z);
    if (!floods(i)) return;
    HeightmapData::water_cell(i) = HeightmapData::Water{};
    open.push(i);
  };
  for (int x = g.x0 - 1; x <= g.x1 + 1; x++) reach(x, g.z0 - 1), reach(x, g.z1 + 1);
  for (int z = g.z0; z <= g.z1; z++) reach(g.x0 - 1, z), reach(g.x1 + 1, z);
  while (!open.empty()) {
    const int i = open.back();
    open.resize(open.size() - 1);
    const int x = i & (HMAP_SIZE - 1), z = i >> HMAP_SIZE_SHIFT;
    reach(x - 1, z), reach(x + 1, z), reach(x, z - 1), reach(x, z + 1);
  }
}

}  // namespace

BuildingEditor::Ground BuildingEditor::schemeGround() const {
  return {scheme->x - GROUND_RING, scheme->z - GROUND_RING, scheme->x + scheme->w + GROUND_RING,
          scheme->z + scheme->h + GROUND_RING};
}

void BuildingEditor::levelLastGround() {
  for_each_corner(laidGround, [](int i) { hmap[i] = target_hmap[i] = 0.0f; });
  for (int i : previewCorners) hmap[i] = target_hmap[i] = 0.0f;
  previewCorners.clear();
}

void BuildingEditor::rebuildTerrain(bool testKey) {
  if (!keptTerrain) keepTerrain();
  HeightmapData::Surface* surface = HeightmapData::surface;
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].building &= ~BUILDING_TILE_MASK;
  levelLastGround();
  laidGround = schemeGround();
  for_each_corner(laidGround, [](int i) {
    target_hmap[i] = 0.0f;
    HeightmapData::water_cell(i) = HeightmapData::Water{};
  });
  drain_bodies_touching(laidGround);
  scheme->apply(0, 0, 0, 0.0f, apply_cell, apply_target_height);
  if (previewVisible && hoverValid && copyBuffer)
    placePaste(apply_cell, [this](int x, int z, float h) {
      apply_target_height(x, z, h);
      previewCorners.push(hmap_index(x, z));
    });
  auto land = [testKey](int i) { hmap[i] = testKey ? 0.0f : target_hmap[i]; };
  for_each_corner(laidGround, land);
  for (int i : previewCorners) land(i);
  rebuildWorld = false;
}

void BuildingEditor::stepPreviewBlink() {
  if (tool != Paste) {
    previewVisible = false;
    return;
  }
  if (--blinkCounter <= 0) {
    previewVisible = !previewVisible;
    blinkCounter = previewVisible ? 12 : 4;
    rebuildWorld = true;
  }
  if (previewVisible) rebuildWorld = true;
}
