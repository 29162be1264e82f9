// Pictures of the region and placement operations for a person to look at,
// written to build/test-output/: mask cells grey or white, placed points red,
// placed circles outlined in green.
#include <cmath>
#include <filesystem>
#include <string>

#include "maskFixture.h"
#include "testPng.h"

namespace {

// An image with one pixel per map cell, indexed like the mask. Drawing overwrites what is there,
// so the order of calls decides what stays visible.
struct Picture {
  std::vector<uint32_t> rgba = std::vector<uint32_t>(MASK_CELLS, 0xFF000000u);  // bytes r, g, b, a

  void paint(const BitMap& m, uint32_t colour) {
    for (int i = 0; i < MASK_CELLS; i++)
      if (m.cellAt(i)) rgba[size_t(i)] = colour;
  }
  void dot(int cell, uint32_t colour) {
    // Draws a 5 by 5 square; pack_cell wraps, so a dot at the map edge continues on the opposite
    // side and the index stays in range.
    for (int dz = -2; dz <= 2; dz++)
      for (int dx = -2; dx <= 2; dx++) rgba[size_t(pack_cell(cell_x(cell) + dx, cell_z(cell) + dz))] = colour;
  }
  void ring(int cell, float r, uint32_t colour) {
    // 720 half-degree steps leave no gaps up to a radius of about 114 cells (720 / 2 pi); larger
    // rings would look dotted.
    for (int k = 0; k < 720; k++) {
      float a = float(k) * 3.14159265f / 360.0f;
      rgba[size_t(pack_cell(cell_x(cell) + int(std::lround(r * std::cos(a))), cell_z(cell) + int(std::lround(r * std::sin(a)))))] = colour;
    }
  }
  bool write(const char* name) const {
    std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name;
    return write_test_png(path.c_str(), rgba.data());
  }
};

class MaskPictures : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(TEST_OUTPUT_DIR); }
};

// The lowest byte is red and the highest is alpha, so 0xFF0000FF is opaque red.
const uint32_t GREY = 0xFF606060u, WHITE = 0xFFFFFFFFu, RED = 0xFF0000FFu, GREEN = 0xFF00FF00u;

TEST_F(MaskPictures, RegionsAndPlacements) {
  MaskPtr land = blob_mask(50, 12, 60);
  // Fixes the shared generator, so the pictures repeat from run to run. The random calls below
  // draw from it in turn, and reordering them changes the later pictures.
  game_rnd_seed = 2024;
  int seed = land->randomPixel();
  MaskPtr filled(land->floodFillMask(cell_x(seed), cell_z(seed)));
  MaskPtr grown(land->randomFill(cell_x(seed), cell_z(seed), 6000));
  Picture fill, random, points, circles;
  fill.paint(*land, GREY);
  fill.paint(*filled, WHITE);
  random.paint(*land, GREY);
  random.paint(*grown, WHITE);
  EXPECT_TRUE(fill.write("mask_flood_fill.png"));
  EXPECT_TRUE(random.write("mask_random_fill.png"));

  DynArray<int> places, few, many, circled;
  land->collectPlaces(places, "");
  land->placePointsFew(places, 30, few);
  land->placePointsMany(places, 300, many);
  points.paint(*land, GREY);
  for (int p : many) points.dot(p, WHITE);
  // The few points are drawn last so that their red stays visible over the white ones.
  for (int p : few) points.dot(p, RED);
  EXPECT_TRUE(points.write("mask_place_points.png"));

  DynArray<float> radii;
  for (float r : {40.0f, 30.0f, 25.0f, 20.0f, 15.0f, 15.0f, 10.0f, 10.0f}) radii.push(r);
  land->placeCircleCells(places, radii, circled);
  circles.paint(*land, GREY);
  // Result i is the centre for radius i, so the two arrays must keep the same order.
  for (int i = 0; i < circled.num; i++) circles.ring(circled[i], radii[i], GREEN);
  EXPECT_TRUE(circles.write("mask_place_circles.png"));
}

}  // namespace
