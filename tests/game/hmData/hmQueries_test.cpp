// Terrain queries: the highest ground under a square, ray hits, the fitted
// ground plane, the height range with its recentring, and flooding.
#include "hmQueries.h"

#include <gtest/gtest.h>

#include <cmath>

#include "terrainBlock.h"

using namespace HeightmapData;

namespace {

float lane(__m128 v, int i) {
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return a[i];
}

class Queries : public ::testing::Test {
 protected:
  TerrainBlock block;
  // Sets the current land only; the targets and the water keep what the block holds.
  void fill(float h) {
    for (int i = 0; i < HMAP_CELLS; i++) hmap[i] = h;
  }
};

TEST_F(Queries, SquareDepthReadsExactlyItsCandidatePoints) {
  // Square centred at (511.5, 100) with half size 2: columns 509..2, rows 98..102.
  struct Case {
    int x, z;
    // The x edges lie at 509.5 and 513.5, midway between columns, so a peak of 10 in column 509 or
    // 2 is seen at half, 5. The z edges fall on rows 98 and 102 and count in full.
    float expected;
  } cases[] = {{2, 98, 5}, {3, 98, 0}, {509, 100, 5}, {508, 100, 0}, {0, 100, 10}, {511, 101, 10},
               {2, 100, 5}, {0, 97, 0}, {0, 102, 10}, {0, 103, 0}};
  for (const Case& c : cases) {
    reset();
    hmap[hmap_index(c.x, c.z)] = 10;
    __m128 d = calcSquareDepth(_mm_setr_ps(511.5f, 0, 100, 0), 2, false);
    EXPECT_EQ(lane(d, 0), c.expected) << c.x << "," << c.z;
    EXPECT_EQ(lane(d, 3), c.expected);
  }
  reset();
  hmap[hmap_index(7, 7)] = 4;
  water_cell(hmap_index(7, 7)).setDepth(-8192);  // lava counts by its thickness
  // The sample at (6.5, 7.25) gives cell (7, 7) a weight of 0.5 * 0.75 = 0.375. Land alone is 1.5,
  // and with one unit of lava 1.875; less the position's y of 1 that leaves 0.5 and 0.875. The
  // last argument chooses whether liquid counts.
  EXPECT_EQ(lane(calcSquareDepth(_mm_setr_ps(6.5f, 1, 7.25f, 0), 0, false), 1), 0.5f);  // bilinear at pos
  EXPECT_EQ(lane(calcSquareDepth(_mm_setr_ps(6.5f, 1, 7.25f, 0), 0, true), 2), 0.875f);
}

TEST_F(Queries, RaysHitTheLand) {
  fill(5);
  struct Case {
    __m128 origin, dir;
    // The value passed in is the longest distance to search and becomes the hit distance; a miss
    // leaves it alone. In the last case 6 - 0.25t reaches 5 at t = 4, where x is 512 and has
    // wrapped to column 0.
    float t;
    bool hit;
    float tAfter;
  } cases[] = {
      {_mm_setr_ps(10, 10, 10, 0), _mm_setr_ps(1, -1, 0, 0), 20, true, 5},
      {_mm_setr_ps(10, 10, 10, 0), _mm_setr_ps(1, 1, 0, 0), 20, false, 20},
      {_mm_setr_ps(10, 10, 10, 0), _mm_setr_ps(1, -1, 0, 0), -1, false, -1},
      {_mm_setr_ps(10, 4, 10, 0), _mm_setr_ps(0, 1, 1, 0), 8, true, 0},       // starts below the land
      {_mm_setr_ps(10, 4, 10, 0), _mm_setr_ps(0, -1, 0, 0), 3, true, 0},      // vertical: the origin only
      {_mm_setr_ps(10, 6, 10, 0), _mm_setr_ps(0, -1, 0, 0), 3, false, 3},
      {_mm_setr_ps(510, 6, 3, 0), _mm_setr_ps(0.5f, -0.25f, 0, 0), 16, true, 4},  // across the edge
  };
  for (const Case& c : cases) {
    float t = c.t;
    EXPECT_EQ(trace_hmap_ray(c.origin, c.dir, t), c.hit) << lane(c.origin, 1) << " t " << c.t;
    EXPECT_EQ(t, c.tAfter);
  }
}

TEST_F(Queries, GroundPlaneFitsTheLandInTheEllipse) {
  fill(5);
  // The result is a plane with its unit normal in lanes 0 to 2 and the offset in lane 3, so points
  // on it give zero: y - 5 = 0 for this flat land.
  __m128 p = calc_ground_plane_in_ellipse(40, 50, 1, 1, 6, 3);
  EXPECT_EQ(lane(p, 0), 0.0f);
  EXPECT_EQ(lane(p, 1), 1.0f);
  EXPECT_EQ(lane(p, 2), 0.0f);
  EXPECT_EQ(lane(p, 3), -5.0f);
  for (int z = 0; z < 100; z++)
    for (int x = 0; x < 100; x++) hmap[hmap_index(x, z)] = 0.5f * float(x) + 2;
  p = calc_ground_plane_in_ellipse(40, 50, 0, 0, 5, 8);
  // Land of 0.5x + 2 is the plane -0.5x + y - 2 = 0. Its normal has length sqrt(1.25), and all
  // four lanes are divided by that.
  float k = 1 / sqrtf(1.25f);
  EXPECT_NEAR(lane(p, 0), -0.5f * k, 1e-6);
  EXPECT_NEAR(lane(p, 1), k, 1e-6);
  EXPECT_NEAR(lane(p, 2), 0, 1e-6);
  EXPECT_NEAR(lane(p, 3), -2 * k, 1e-5);
  // No cell inside: the flat plane through the land at the centre.
  struct Empty {
    float a, b;
  } empties[] = {{0.3f, 0.3f}, {0, 5}, {5, -1}};
  for (const Empty& e : empties) {
    p = calc_ground_plane_in_ellipse(40.5f, 50.5f, 1, 0, e.a, e.b);
    EXPECT_EQ(lane(p, 1), 1.0f);
    EXPECT_EQ(lane(p, 3), -(0.5f * 40.5f + 2));
  }
}

TEST_F(Queries, RecentringMovesTheLandOnly) {
  fill(10);
  hmap[77] = 30;
  target_hmap[77] = 3;
  float lo, hi;
  calcHtRange(lo, hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 30);
  // The range 10 to 30 has its middle at 20, and taking that from the land leaves -10 to 10. The
  // targets are not shifted with it.
  EXPECT_EQ(recenterHt(), 10);
  calcHtRange(lo, hi);
  EXPECT_EQ(lo, -10);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(target_hmap[77], 3);
}

TEST_F(Queries, FloodingAddsToEveryCellAndKeepsFoam) {
  water_cell(5).setDepth(-8192);
  water_cell(6).word = 0x7F000000u | 100;
  water_cell(7).setDepth(DEPTH_LIMIT - 10);
  // 1.0 is 8192 units. Cell 6 goes from 100 to 8292 with its foam byte 0x7F kept, and cell 7 would
  // pass the limit by 8182 units, so it is held there.
  addWaterEverywhere(1.0f);
  EXPECT_EQ(water_cell(0).depth(), 8192);
  EXPECT_EQ(water_cell(5).depth(), 0);  // lava cancelled, no rock
  EXPECT_EQ(hmap[5], 0.0f);
  EXPECT_EQ(water_cell(6).word, 0x7F000000u | 8292);
  EXPECT_EQ(water_cell(7).depth(), DEPTH_LIMIT);  // saturates instead of turning into lava
}

}  // namespace
