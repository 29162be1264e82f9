/*
 * Draws four images from one world and puts them in the folder in two stages. Each drawing
 * function turns the cells into RGB bytes through put, and the table of pictures pairs it with a
 * file name. All images are first written under temporary names; renaming starts only when every
 * write has succeeded. The temporary names are registered as leftovers until the end, so a signal
 * can remove them.
 */
#include "worldPictures.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pngFile.h"
#include "runLeftovers.h"

using namespace HeightmapData;

namespace {

using Pixels = std::vector<uint8_t>;

// Clamping comes before the conversion, so callers may pass values outside 0..1, such as a colour
// brightened by a shade above 1. The added 0.5 rounds to the nearest byte.
void put(Pixels& p, int i, float r, float g, float b) {
  p[size_t(i) * 3 + 0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255.0f + 0.5f);
  p[size_t(i) * 3 + 1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255.0f + 0.5f);
  p[size_t(i) * 3 + 2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float channel(uint32_t c, int shift) { return float((c >> shift) & 255) / 255.0f; }

Pixels heights(const EarthseaData& w, const PaletteColours&) {
  auto [lo, hi] = std::minmax_element(w.hmap, w.hmap + HMAP_CELLS);
  // Flat land has no range to divide by; scale 0 draws it all black.
  float scale = *hi > *lo ? 1.0f / (*hi - *lo) : 0.0f;
  Pixels p(size_t(HMAP_CELLS) * 3);
  for (int i = 0; i < HMAP_CELLS; i++) {
    float v = (w.hmap[i] - *lo) * scale;
    put(p, i, v, v, v);
  }
  return p;
}

// Light from the north-west on the land's slope.
float hill_shade(const EarthseaData& w, int x, int z) {
  float dx = w.hmap[hmap_index(x + 1, z)] - w.hmap[hmap_index(x - 1, z)];
  float dz = w.hmap[hmap_index(x, z + 1)] - w.hmap[hmap_index(x, z - 1)];
  // The differences span two cells, so the unscaled normal is (-dx, 2, -dz) and 4 is the square of
  // that 2. Flat land gives 0.35 + 0.65 * 2 / (2 * 1.4142), about 0.81.
  float len = std::sqrt(dx * dx + dz * dz + 4.0f);
  return std::clamp(0.35f + 0.65f * (2.0f - dx - dz) / (len * 1.4142f), 0.0f, 1.2f);
}

// The palette's water colour; a plain blue for a palette without one.
uint32_t water_colour(const PaletteColours& palette) {
  for (const auto& [name, colour] : palette)
    if (name == "water") return colour;
  return 0xFF194D99;
}

Pixels surface(const EarthseaData& w, const PaletteColours& palette) {
  uint32_t water = water_colour(palette);
  Pixels p(size_t(HMAP_CELLS) * 3);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hmap_index(x, z);
      const Surface& s = w.surface[i];
      float a = channel(s.topColor, 24), shade = hill_shade(w, x, z);
      float rgb[3];
      // Shifts 16, 8 and 0 pick red, green and blue out of 0xAARRGGBB.
      for (int c = 0; c < 3; c++)
        rgb[c] = shade * (channel(s.color, 16 - 8 * c) * (1 - a) + channel(s.topColor, 16 - 8 * c) * a);
      // Foam shows on water only; the simulation keeps the byte on dry cells too.
      float d = w.water[i].depthf(), foam = float(w.water[i].foam()) / 255.0f;
      if (d > 0) {
        // Even the thinnest water takes 0.4 of the water colour; depth 1 takes 0.7, and from depth
        // 2 the ground is hidden.
        float k = std::min(1.0f, 0.4f + d * 0.3f);
        for (int c = 0; c < 3; c++) rgb[c] += (channel(water, 16 - 8 * c) - rgb[c]) * k;
        for (float& c : rgb) c += (1.0f - c) * foam;
      } else if (d < 0) {
        // Lava replaces the ground colour and its shade entirely. Green grows with depth from 0.35
        // to 0.75, reached at depth -2.
        rgb[0] = 1.0f, rgb[1] = 0.35f + std::min(0.4f, -d * 0.2f), rgb[2] = 0.05f;
      }
      put(p, i, rgb[0], rgb[1], rgb[2]);
    }
  return p;
}

Pixels marks(const EarthseaData& w, const PaletteColours&) {
  Pixels p(size_t(HMAP_CELLS) * 3);
  for (int i = 0; i < HMAP_CELLS; i++) {
    uint32_t m = w.surface[i].marks();
    // Red is shared: a house outranks an object. The other marks add their own channel, so a house
    // on a place cell is yellow.
    put(p, i, m & MARK_HOUSE ? 1.0f : m & MARK_OBJ ? 0.6f : 0.0f, m & MARK_PLACE ? 1.0f : 0.0f,
        m & MARK_WATER ? 1.0f : 0.0f);
  }
  return p;
}

Pixels buildings(const EarthseaData& w, const PaletteColours&) {
  Pixels p(size_t(HMAP_CELLS) * 3);
  for (int i = 0; i < HMAP_CELLS; i++) {
    BuildingCell c(w.surface[i].cell());
    // Cells with tile 0 stay black, while full red keeps every other cell visible. Multiplying by
    // 37 spreads neighbouring tile numbers over green: tiles 1, 2 and 4 give 37, 74 and 20 of 127.
    if (c.tile) put(p, i, 1.0f, float(c.tile * 37 % 128) / 127.0f, float(c.orientation) / 7.0f);
  }
  return p;
}

struct Picture {
  const char* name;
  Pixels (*draw)(const EarthseaData&, const PaletteColours&);
};
const Picture PICTURES[] = {
    {"heights.png", heights}, {"surface.png", surface}, {"marks.png", marks}, {"buildings.png", buildings}};

// Every picture drawn into a temporary file beside its own; the reason when
// one could not be written.
std::string write_temporaries(const EarthseaData& world, const PaletteColours& palette, const std::string& dir,
                              std::vector<std::string>& temps) {
  for (const Picture& p : PICTURES) {
    temps.push_back(dir + "/" + p.name + "." + std::to_string(getpid()) + ".tmp");
    leftover_temporary(temps.back());
    std::string why = write_rgb_png(temps.back(), HMAP_SIZE, HMAP_SIZE, p.draw(world, palette).data());
    if (!why.empty()) return "can't write " + dir + "/" + p.name + ": " + why;
  }
  return "";
}

}  // namespace

std::string write_world_pictures(const EarthseaData& world, const PaletteColours& palette, const std::string& dir) {
  std::vector<std::string> temps;
  std::string error = write_temporaries(world, palette, dir, temps);
  // temps is filled in the order of PICTURES, so i means the same picture in both. After a failed
  // write temps may be shorter, but then error is set and nothing is renamed.
  for (size_t i = 0; i < temps.size() && error.empty(); i++) {
    std::string path = dir + "/" + PICTURES[i].name;
    if (rename(temps[i].c_str(), path.c_str()) != 0) error = "can't replace " + path + ": " + strerror(errno);
  }
  // A temporary already renamed is gone under this name, so its unlink just fails. Forgetting the
  // names comes afterwards, so that a signal during the removal still finds them.
  if (!error.empty())
    for (const std::string& temp : temps) unlink(temp.c_str());
  forget_leftover_temporaries();
  return error;
}
