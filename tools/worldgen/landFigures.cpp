/*
 * Walks every cell once, counting its slope and fluid, and sorts each dry cell by its seen colour
 * into the nearest land colour of the palette. The counts then become shares, of all cells for
 * slopes and fluids but of dry cells for the colour bands.
 */
#include "landFigures.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace HeightmapData;

namespace {

const float TAN_30 = 0.57735027f, TAN_45 = 1.0f;

// Rise per cell as a ratio, so it compares with tangents, not angles. At the border x - 1 is -1
// and x + 1 is HMAP_SIZE: hmap_index has to map both to real cells.
float slope_of(const float* h, int x, int z) {
  float gx = (h[hmap_index(x + 1, z)] - h[hmap_index(x - 1, z)]) * 0.5f;
  float gz = (h[hmap_index(x, z + 1)] - h[hmap_index(x, z - 1)]) * 0.5f;
  return std::sqrt(gx * gx + gz * gz);
}

int channel(uint32_t c, int shift) { return int(c >> shift & 255); }

int distance2(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d += (channel(a, shift) - channel(b, shift)) * (channel(a, shift) - channel(b, shift));
  return d;
}

// The palette must not be empty. On a tie the earlier colour stays; alpha plays no part.
size_t nearest(uint32_t colour, const PaletteColours& palette) {
  size_t best = 0;
  for (size_t i = 1; i < palette.size(); i++)
    if (distance2(colour, palette[i].second) < distance2(colour, palette[best].second)) best = i;
  return best;
}

// The columns that colour the fluids, the sky and the universe map's icon.
const char* const NOT_LAND[] = {"water", "lava", "sky", "map"};

PaletteColours land_colours(const PaletteColours& palette) {
  PaletteColours land;
  for (const auto& colour : palette)
    if (std::find(std::begin(NOT_LAND), std::end(NOT_LAND), colour.first) == std::end(NOT_LAND)) land.push_back(colour);
  return land;
}

}  // namespace

uint32_t seen_colour(const Surface& s) {
  int a = channel(s.topColor, 24);
  uint32_t out = 0xFF000000u;
  // Adding 127 rounds to the nearest: ground 100 under cover 201 at alpha 128 is 38428 / 255,
  // which gives 151 where plain division gives 150.
  for (int shift : {0, 8, 16})
    out |= uint32_t((channel(s.color, shift) * (255 - a) + channel(s.topColor, shift) * a + 127) / 255) << shift;
  return out;
}

LandFigures measure_land(const EarthseaData& world, const PaletteColours& colours) {
  const PaletteColours palette = land_colours(colours);
  LandFigures f;
  std::vector<int> bandCells(palette.size());
  int walkable = 0, steep = 0, water = 0, lava = 0, dry = 0;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hmap_index(x, z);
      float s = slope_of(world.hmap, x, z);
      walkable += s < TAN_30;
      steep += s > TAN_45;
      int depth = world.water[i].depth();
      water += depth > 0;
      lava += depth < 0;
      // With an empty palette bandCells has no slot to count in, so the cell must stop here.
      if (depth != 0 || palette.empty()) continue;
      dry++;
      bandCells[nearest(seen_colour(world.surface[i]), palette)]++;
    }
  f.walkable = double(walkable) / HMAP_CELLS;
  f.steep = double(steep) / HMAP_CELLS;
  f.underWater = double(water) / HMAP_CELLS;
  f.underLava = double(lava) / HMAP_CELLS;
  auto [lo, hi] = std::minmax_element(world.hmap, world.hmap + HMAP_CELLS);
  f.lowest = *lo, f.highest = *hi;
  for (size_t b = 0; b < palette.size(); b++)
    f.bands.emplace_back(palette[b].first, dry ? double(bandCells[b]) / dry : 0.0);
  return f;
}
