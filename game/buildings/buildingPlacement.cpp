/*
 * Passes small callbacks to BuildingScheme::apply, one for cells and one for corners; a function
 * that needs only one kind fills the other place with no_cell or no_height. Testing and measuring
 * only read the terrain, spawn_building writes it through the hooks, and the visual damage works
 * on a single cell without a scheme.
 */
#include "buildingPlacement.h"

#include <cmath>

#include "hmData.h"
#include "misc/qy_random.h"

using namespace HeightmapData;

static void no_cell(int, int, BuildingCell) {}
static void no_height(int, int, float) {}

bool can_spawn_building(int x, int z, int orient, BuildingScheme* scheme, unsigned mask, unsigned value) {
  if (!scheme) return false;
  bool ok = true;
  auto test = [&](int cx, int cz, BuildingCell) {
    // With mask 6 and value 2, marks of 3 pass (3 & 6 is 2) and marks of 6 fail. The visit goes on
    // after a failure, so ok must never be set back to true; a scheme without placed cells passes.
    if ((surface[hmap_index(cx, cz)].marks() & mask) != value) ok = false;
  };
  scheme->apply(x, z, orient, 0.0f, test, no_height);
  return ok;
}

float calc_building_placement_y(int x, int z, int orient, BuildingScheme* scheme) {
  if (!scheme) return 0.0f;
  double sum = 0.0;
  int count = 0;
  auto add = [&](int cx, int cz, float) {
    sum += target_hmap[hmap_index(cx, cz)];
    count++;
  };
  scheme->apply(x, z, orient, 0.0f, no_cell, add);
  return count ? float(sum / count) : 0.0f;
}

bool spawn_building(int x, int z, int orient, float y, BuildingScheme* scheme, bool setBothHeights) {
  if (!scheme) return false;
  auto cellFn = apply_cell;
  auto heightFn = setBothHeights ? apply_both_heights : apply_target_height;
  // The site is not tested here; true only says that there was a scheme.
  scheme->apply(x, z, orient, y, cellFn, heightFn);
  return true;
}

namespace {

struct Deformation {
  double sumTarget = 0.0, sumHeight = 0.0;
  int64_t waterSum = 0, lavaSum = 0;
  int count = 0;

  void add(int index, float height) {
    sumTarget += target_hmap[index];
    sumHeight += height;
    int d = water_cell(index).depth();
    if (d < 0)
      lavaSum -= d;
    else
      waterSum += d;
    count++;
  }
};

}  // namespace

float compute_deformation_damage(int x, int z, int orient, BuildingScheme* scheme, float& water, float& lava) {
  if (!scheme) return 0.0f;
  Deformation d;
  scheme->apply(x, z, orient, 0.0f, no_cell, [&](int cx, int cz, float h) { d.add(hmap_index(cx, cz), h); });
  if (!d.count) {
    water = lava = 0.0f;
    return 0.0f;
  }
  // Whole-number division over all corners, dry ones too: depths 6, -4, 0 and 1 give sums of 7 and
  // 4, so 1 for water and 1 for lava before scaling.
  water = float(d.waterSum / d.count) * (1.0f / DEPTH_SCALE);
  lava = float(d.lavaSum / d.count) * (1.0f / DEPTH_SCALE);
  float meanT = float(d.sumTarget / d.count), meanH = float(d.sumHeight / d.count);
  double sumCube = 0.0;
  auto cube = [&](int cx, int cz, float h) {
    // Needs both means, hence the second pass. Targets 10 and 14 over shape heights 0 and 2 have
    // means 12 and 1, so each corner is off by 1; targets 10 and 12 give 0.
    double e = std::fabs(target_hmap[hmap_index(cx, cz)] - meanT - (h - meanH));
    sumCube += e * e * e;
  };
  scheme->apply(x, z, orient, 0.0f, no_cell, cube);
  return float(sumCube * 0.03333333333333333);
}

void apply_building_visual_damage(int x, int z) {
  // Returns before any draw, so the seed stays as it was.
  if (!surface[hmap_index(x, z)].hasBuilding()) return;
  const int corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) {
    float g = RndGen::frand(game_rnd_seed) * 0.5f;
    surface[hmap_index(x + c[0], z + c[1])].coverTop(make_vec4(0.1f, 0.1f, 0.1f, 1.0f), g);
  }
}
