// Picks from known rays and cameras over a test terrain and test schemes.
#include <gtest/gtest.h>

#include <cmath>

#include "buildingEditorFixture.h"
#include "terrainBlock.h"

namespace {

// A pick ray as plain numbers, so the case tables can list it in one brace; the helpers below turn
// it into vectors.
struct Ray {
  float ox, oy, oz, dx, dy, dz;
};

// A point has w 1 and a direction w 0, so a matrix translation would move the first and leave the
// second alone.
__m128 origin_of(const Ray& r) { return make_vec4(r.ox, r.oy, r.oz, 1.0f); }
__m128 direction_of(const Ray& r) { return make_vec4(r.dx, r.dy, r.dz, 0.0f); }

TEST(BuildingEditorPick, CellOnTheLand) {
  TerrainBlock terrain;
  // A plateau of height 2 from corner line x = 2 on, near the origin only.
  for (int z = -4; z < 8; z++)
    for (int x = 2; x < 12; x++) terrain->hmap[hmap_index(x, z)] = 2.0f;
  struct Case {
    const char* name;
    Ray ray;
    bool valid;
    int x, z;
  };
  // On the slope, the ray stands at 3.5 - x and the land rises as 2(x - 1) between corners 1 and
  // 2. They meet at x 1.83, in cell 1, while flat land would give 3. Negative positions round
  // down: -0.5 is cell -1 and -3.5 is cell -4.
  const Case cases[] = {
      {"straight down on flat land", {40.5f, 10, 20.5f, 0, -1, 0}, true, 40, 20},
      // Equal distances: the first cell examined (z outer, x inner) wins.
      {"on the edge between two cells", {41.0f, 10, 20.5f, 0, -1, 0}, true, 40, 20},
      {"on the corner of four cells", {41.0f, 10, 21.0f, 0, -1, 0}, true, 40, 20},
      {"slanted onto flat land", {20.5f, 3, 0.5f, 1, -1, 0}, true, 23, 0},
      {"slanted into the slope before the plateau", {0.5f, 3, 0.5f, 1, -1, 0}, true, 1, 0},
      {"down onto the plateau", {5.25f, 9, 3.75f, 0, -3, 0}, true, 5, 3},
      {"across the wrapped edge", {-0.5f, 4, -3.5f, 0, -1, 0}, true, -1, -4},
      {"upwards", {0.5f, 3, 0.5f, 1, 1, 0}, false, 0, 0},
      {"beyond 128 units", {40.5f, 200, 20.5f, 0.1f, -1, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor e;
    // Starting from true makes a miss prove that pickCell clears the flag.
    e.hoverValid = true;
    e.pickCell(origin_of(c.ray), direction_of(c.ray), HeightmapData::hmap);
    EXPECT_EQ(e.hoverValid, c.valid);
    if (!c.valid || !e.hoverValid) continue;
    EXPECT_EQ(e.hoverX, c.x);
    EXPECT_EQ(e.hoverZ, c.z);
  }
}

TEST(BuildingEditorPick, CellFromAFreeCameraMatrix) {
  TerrainBlock terrain;
  // Looking straight down from 20 units over (10.5, 20.5), screen up is +z.
  Matrix44 cam(make_vec4(1, 0, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(0, -1, 0, 0), make_vec4(10.5f, 20, 20.5f, 1));
  const float fov = 3.14159265f / 2;  // the half-height of the screen subtends 45 degrees
  struct Case {
    float mx, my;
    int x, z;
  };
  // With 45 degrees over 50 pixels and a height of 20, one pixel covers 0.4 units. Thus mx 150
  // lands 20 units right at x 30.5, and my 75 lands 10 units down the screen at z 10.5.
  const Case cases[] = {{100, 50, 10, 20}, {150, 50, 30, 20}, {100, 0, 10, 40}, {100, 75, 10, 10}};
  for (const Case& c : cases) {
    __m128 origin, direction;
    building_editor_mouse_ray(cam, c.mx, c.my, 200, 100, fov, origin, direction);
    TestEditor e;
    e.pickCell(origin, direction, HeightmapData::hmap);
    ASSERT_TRUE(e.hoverValid) << c.mx << "," << c.my;
    EXPECT_EQ(e.hoverX, c.x) << c.mx << "," << c.my;
    EXPECT_EQ(e.hoverZ, c.z) << c.mx << "," << c.my;
  }
}

TEST(BuildingEditorPick, CornerOfTheScheme) {
  struct Case {
    const char* name;
    int tileX, tileZ;  // -1: no tile
    bool needTile;
    Ray ray;
    bool valid;
    int x, z;
  };
  // The hit (1.2, 2.9) rounds to corner (1, 3). With the tile at (3, 2), the ray at (2.4, 2.2)
  // misses it, and (3, 2) is its closest corner, about 0.63 away. A tile at x 9 is more than 6
  // units off. The last ray points up, yet a paste still gets its position rounded to (2, 2).
  const Case cases[] = {
      {"nearest corner of the hit cell", 1, 2, true, {1.2f, 5, 2.9f, 0, -1, 0}, true, 1, 3},
      {"without tiles for a paste", -1, -1, false, {1.2f, 5, 2.9f, 0, -1, 0}, true, 1, 3},
      {"needTile without tiles", -1, -1, true, {1.2f, 5, 2.9f, 0, -1, 0}, false, 0, 0},
      {"needTile falls back to the corner nearest the ray", 3, 2, true, {2.4f, 5, 2.2f, 0, -1, 0}, true, 3, 2},
      {"needTile with the tile out of reach", 9, 2, true, {2.4f, 5, 2.2f, 0, -1, 0}, false, 0, 0},
      {"a paste corner also when nothing is hit", -1, -1, false, {2.4f, 5, 2.2f, 0, 1, 0}, true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEditor e;
    if (c.tileX >= 0) e.scheme->setCell(c.tileX, c.tileZ, BuildingCell(tile_word(0)));
    e.pickCorner(origin_of(c.ray), direction_of(c.ray), c.needTile);
    EXPECT_EQ(e.hoverValid, c.valid);
    if (!c.valid || !e.hoverValid) continue;
    EXPECT_EQ(e.hoverX, c.x);
    EXPECT_EQ(e.hoverZ, c.z);
  }
}

TEST(BuildingEditorPick, CornerOnARaisedScheme) {
  TestEditor e;
  // A block 3 high over cells (4..5, 4..5): a slanted ray meets its sloped side first.
  for (int z = 4; z < 6; z++)
    for (int x = 4; x < 6; x++) e.scheme->setCell(x, z, BuildingCell(tile_word(0)));
  for (int z = 4; z <= 6; z++)
    for (int x = 4; x <= 6; x++) e.scheme->setHeight(x, z, 3.0f);
  // The side rises from 0 at x 3 to 3 at x 4, so 6.5 - x = 3(x - 3) gives x 3.875. The cell met
  // there has no tile, but the chosen corner belongs to the block, as needTile demands.
  e.pickCorner(make_vec4(0.0f, 6.5f, 5.9f, 1.0f), make_vec4(1, -1, 0, 0), true);
  ASSERT_TRUE(e.hoverValid);
  EXPECT_EQ(e.hoverX, 4);  // the side is met at x 3.875; flat ground would be 6.5
  EXPECT_EQ(e.hoverZ, 6);
}

}  // namespace
