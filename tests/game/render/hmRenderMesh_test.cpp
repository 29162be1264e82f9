/*
 * Builds the terrain's meshes on the CPU from a pair of world states and checks the vertices,
 * indices and counts that come out. A Scene owns both states and the MeshInput that points at
 * them; tests edit cells, camera cell, mix factor or wedge, then call a builder that fills a
 * buffer sized for the worst case. Near land, far land and fluids share a window of 256 x 256
 * cells round the camera, with vertex number 256 * row + column, while the horizon grid has as
 * many vertices four cells apart.
 */
#include "hmRenderMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "hmRenderCells.h"
#include "misc/qy_vec4.h"

namespace {

// A wedge that turns no cell away, so the mesh tests see the whole window unless they set their
// own.
constexpr ViewWedge ALL = {{0, 0}, {0, 0}, {1000000, 1000000}};

// 90 degrees wide, square.
Matrix44 projection() {
  // w takes the view-space z and the x and y scales are 1, so the edges of the view lie where x or
  // y equals z, 45 degrees either side.
  return Matrix44(make_vec4(1, 0, 0, 0), make_vec4(0, 1, 0, 0), make_vec4(0, 0, 1.001f, 1), make_vec4(0, 0, -0.1f, 0));
}

Matrix44 camera(__m128 right, __m128 up, __m128 forward, __m128 position) { return Matrix44(right, up, forward, position); }

// The input holds raw pointers into older and newer, so those are declared first: members are
// initialised in that order.
struct Scene {
  HmCells older, newer;
  MeshInput in{older.es.get(), newer.es.get(), 300, 200, 0, ALL};

  // Marks the newer state alone, so a hole in a mesh shows that the builder looks for buildings
  // there.
  void building(int x, int z) { newer.es->surface[hmap_index(x, z)].building = 1 << 3; }
};

TEST(HmRenderMesh, ViewWedge) {
  __m128 at = make_vec4(100.3f, 5, 100.6f, 1);
  struct Case {
    const char* name;
    Matrix44 cam;
    std::vector<std::pair<float, float>> seen, unseen;
  } cases[] = {
      {"down", camera(make_vec4(1, 0, 0, 0), make_vec4(0, 0, 1, 0), make_vec4(0, -1, 0, 0), at),
       {{100, 100}, {-400, 900}, {600, 100}}, {}},
      {"up", camera(make_vec4(1, 0, 0, 0), make_vec4(0, 0, -1, 0), make_vec4(0, 1, 0, 0), at),
       {{100, 100}, {-400, 900}}, {}},
      {"level +x", camera(make_vec4(0, 0, -1, 0), make_vec4(0, 1, 0, 0), make_vec4(1, 0, 0, 0), at),
       {{100, 100}, {101, 100}, {200, 150}, {99, 100}}, {{90, 100}, {50, 60}, {120, 300}}},
  };
  // Looking straight down or up, the wedge has to accept points all round the camera. Looking
  // level along +x it spans 45 degrees each side: (200, 150) is about 100 ahead and 49 aside, so
  // inside, while (120, 300) is 20 ahead and 199 aside. (99, 100) lies just behind the camera and
  // is still accepted; ten cells behind is not.
  for (const Case& c : cases) {
    ViewWedge w = compute_view_wedge(c.cam, projection());
    for (auto [x, z] : c.seen) EXPECT_TRUE(w.accepts(x, z)) << c.name << " " << x << "," << z;
    for (auto [x, z] : c.unseen) EXPECT_FALSE(w.accepts(x, z)) << c.name << " " << x << "," << z;
  }
}

// The run of seen columns per row is exactly the cells the wedge accepts.
TEST(HmRenderMesh, SeenColumnsAreTheAcceptedRun) {
  Scene s;
  const float dirs[][2] = {{1, 0}, {0.3f, 0.95f}, {-0.7f, 0.7f}, {-1, 0.001f}, {0.2f, -1}, {0.6f, -0.4f}};
  for (const auto& d : dirs) {
    // Up x forward gives the right vector, as in the level +x case above. It needs normalising
    // because the view is pitched down; forward x right is then of unit length by itself.
    __m128 f = normalize3(make_vec4(d[0], -0.2f, d[1], 0)), r = normalize3(cross(make_vec4(0, 1, 0, 0), f));
    s.in.wedge = compute_view_wedge(camera(r, cross(f, r), f, make_vec4(300.4f, 6, 199.7f, 1)), projection());
    for (int row = 0; row < HMR_WINDOW; row++) {
      int first, last;
      // The run is half open, [first, last). A row with nothing in view passes with whatever pair
      // has first >= last.
      s.in.seenColumns(row, first, last);
      for (int c = 0; c < HMR_WINDOW; c++)
        ASSERT_EQ(s.in.sees(row, c), c >= first && c < last) << d[0] << "," << d[1] << " row " << row << " col " << c;
    }
  }
  s.in.wedge = ALL;
  int first, last;
  s.in.seenColumns(7, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, HMR_WINDOW);
}

TEST(HmRenderMesh, NearLandFlagsAndBuildings) {
  Scene s;
  int x0 = s.in.cellX(NEAR_FIRST), z0 = s.in.cellZ(NEAR_FIRST);
  s.building(x0 + 10, z0 + 10);
  std::vector<NearLandInstance> out(NEAR_LAND_MAX);
  int count = build_near_land(s.in, out.data());
  ASSERT_EQ(count, NEAR_LAND_MAX - 1);
  // -1 stands for a cell without an instance, which keeps the building apart from an inner cell
  // whose flags are 0.
  auto flags_at = [&](int x, int z) {
    for (int i = 0; i < count; i++)
      if (out[i].x == x && out[i].z == z) return out[i].edgeFlags;
    return -1;
  };
  // A flag marks a side with no near-land neighbour: 1 is z - 1, 2 is z + 1, 4 is x - 1 and 8 is x
  // + 1. The square's border and a building count alike, so (10, 9), just before the building in
  // z, gets 2; the diagonal (11, 11) gets nothing.
  struct Case {
    int dx, dz, flags;
  } cases[] = {
      {0, 0, 1 | 4}, {63, 63, 2 | 8}, {63, 0, 1 | 8}, {5, 5, 0}, {10, 10, -1},  // the building
      {10, 9, 2}, {10, 11, 1}, {9, 10, 8}, {11, 10, 4}, {11, 11, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(flags_at(x0 + c.dx, z0 + c.dz), c.flags) << c.dx << "," << c.dz;
}

TEST(HmRenderMesh, FarLandIsTheDiscOutsideTheNearSquare) {
  Scene s;
  s.building(s.in.cellX(10), s.in.cellZ(128));
  std::vector<uint16_t> ib(6 * 255 * 255);
  int quads = build_far_land(s.in, ib.data());
  std::set<int> corners;
  int disc = 0;
  // Twice the distance from a quad's centre to window point 128 is 2 * (r + 0.5 - 128) = 2r - 255,
  // which stays whole; FAR_DISC is therefore compared with four times the squared distance.
  for (int r = 0; r < 255; r++)
    for (int c = 0; c < 255; c++) disc += (2 * r - 255) * (2 * r - 255) + (2 * c - 255) * (2 * c - 255) <= FAR_DISC;
  EXPECT_EQ(quads, disc - 64 * 64 - 1);
  for (int q = 0; q < quads; q++) {
    int a = ib[6 * q], r = a / 256, c = a % 256;
    EXPECT_FALSE(r >= NEAR_FIRST && r <= NEAR_LAST && c >= NEAR_FIRST && c <= NEAR_LAST) << r << "," << c;
    ASSERT_EQ(ib[6 * q + 5], a + 257);
    corners.insert(a);
  }
  EXPECT_EQ(corners.count(256 * 128 + 10), 0u);
  EXPECT_EQ(corners.count(256 * 128 + 11), 1u);
}

// The ground point at distance d from the camera (cam + 0.5 + (ox, oz) within its
// cell) in direction a.
struct GroundPoint {
  float x, z;
};
GroundPoint around(int cx, int cz, float ox, float oz, float d, float a) {
  return {float(cx) + ox + d * std::cos(a), float(cz) + oz + d * std::sin(a)};
}

constexpr float CAMERA_OFFSETS[][2] = {{0, 0}, {0.49f, 0.49f}, {-0.49f, 0.3f}, {-0.49f, -0.49f}};

// Whether land lies under every point at distance d round the camera, wherever
// the camera stands within its cell.
template <class Covered>
bool covered_round(int cx, int cz, float d, Covered covered) {
  // One miss at any offset or half-degree step fails the distance, so the answer holds for the
  // worst place and direction.
  for (const auto& o : CAMERA_OFFSETS)
    for (int i = 0; i < 720; i++) {
      GroundPoint p = around(cx, cz, o[0], o[1], d, float(i) * 6.2831853f / 720);
      if (!covered(p)) return false;
    }
  return true;
}

// The reach the world draw trusts is where the land really ends: covered all
// round out to it, and not much further in every direction.
TEST(HmRenderMesh, LandIsDrawnOutToItsReachAllRound) {
  Scene s;
  std::vector<uint16_t> ib(6 * 255 * 255);
  int quads = build_far_land(s.in, ib.data());
  std::vector<bool> cells(HMR_WINDOW_CELLS, false);
  for (int q = 0; q < quads; q++) cells[ib[6 * q]] = true;
  // The far mesh leaves the near square out, so its cells are added by hand; without them the
  // covered area would have a hole in the middle.
  for (int r = NEAR_FIRST; r <= NEAR_LAST; r++)
    for (int c = NEAR_FIRST; c <= NEAR_LAST; c++) cells[HMR_WINDOW * r + c] = true;
  auto onLand = [&](GroundPoint p) {
    int c = int(std::floor(p.x)) - s.in.cellX(0), r = int(std::floor(p.z)) - s.in.cellZ(0);
    return c >= 0 && r >= 0 && c < HMR_WINDOW && r < HMR_WINDOW && cells[HMR_WINDOW * r + c];
  };
  EXPECT_TRUE(covered_round(s.in.cx, s.in.cz, LAND_REACH_LOW, onLand));
  EXPECT_FALSE(covered_round(s.in.cx, s.in.cz, LAND_REACH_LOW + 3, onLand));

  // The horizon's origin is rounded down to a multiple of four, so four neighbouring camera cells
  // try each offset between camera and grid.
  for (int cx : {300, 301, 302, 303}) {
    s.in.cx = cx;
    std::vector<HorizonVertex> grid(HMR_WINDOW_CELLS);
    build_horizon(s.in, grid.data());
    float x0 = grid[0].x, z0 = grid[0].z, x1 = grid[HMR_WINDOW_CELLS - 1].x, z1 = grid[HMR_WINDOW_CELLS - 1].z;
    auto onHorizon = [&](GroundPoint p) { return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1; };
    EXPECT_TRUE(covered_round(cx, s.in.cz, LAND_REACH_HIGH, onHorizon)) << cx;
    EXPECT_FALSE(covered_round(cx, s.in.cz, LAND_REACH_HIGH + 12, onHorizon)) << cx;
  }
}

// Camera cell (5, 510): the window runs from -123 to 132 in x and 382 to 637 in z.
TEST(HmRenderMesh, FluidVerticesUnwrappedWithWrappedLookups) {
  Scene s;
  s.in.cx = 5, s.in.cz = 510;
  std::vector<FluidSurface> curf(HMR_WINDOW_CELLS, FluidSurface{NO_FLUID, NO_FLUID});
  curf[0] = {1.5f, 2.5f};
  // Speed is the squared flow over 2^18, taken per state and then mixed by f. The second case has
  // 1310720 / 2^18 = 5 and 524288 / 2^18 = 2, mean 3.5, rounded to the even 4; mixing the flows
  // first would give 3.25. Foam of 255 packs to 256, so half of it gives 128.
  struct Case {
    int c, r;
    int fx0, fz0, fx1, fz1, foam0, foam1;
    float f;
    uint16_t foam, speed;
  } cases[] = {
      {0, 0, 0, 0, 768, 256, 0, 255, 1, 256, 2},       // speed 2.5 ties down
      {255, 255, 1024, 512, 512, 512, 0, 0, 0.5f, 0, 4},  // 3.5 ties up
      {128, 2, 0, 0, 0, 0, 0, 255, 0.5f, 128, 0},
  };
  for (const Case& c : cases) {
    int i = hmap_index(s.in.cellX(c.c), s.in.cellZ(c.r));
    s.older.es->water[i].flowX = int16_t(c.fx0), s.older.es->water[i].flowZ = int16_t(c.fz0);
    s.newer.es->water[i].flowX = int16_t(c.fx1), s.newer.es->water[i].flowZ = int16_t(c.fz1);
    s.older.es->water[i].setFoam(c.foam0), s.newer.es->water[i].setFoam(c.foam1);
  }
  std::vector<FluidVertex> water(HMR_WINDOW_CELLS), lava(HMR_WINDOW_CELLS);
  for (const Case& c : cases) {
    s.in.f = c.f;
    build_fluid_vertices(s.in, curf.data(), true, water.data(), lava.data());
    const FluidVertex &w = water[256 * c.r + c.c], &l = lava[256 * c.r + c.c];
    EXPECT_EQ(w.x, 5 - 128 + c.c);
    EXPECT_EQ(w.z, 510 - 128 + c.r);
    EXPECT_EQ(w.tail.packed.foam, c.foam) << c.c;
    EXPECT_EQ(w.tail.packed.speed, c.speed) << c.c;
    EXPECT_EQ(l.tail.packed.foam, 0);
    EXPECT_EQ(l.tail.packed.speed, c.speed);
  }
  EXPECT_EQ(water[0].height, 1.5f);
  EXPECT_EQ(lava[0].height, 2.5f);
  EXPECT_EQ(water[255 * 256 + 255].x, 132);
  EXPECT_EQ(water[255 * 256 + 255].z, 637);
  // With the flag false the tail holds foam as a plain float, and lava's stays 0.
  s.in.f = 0.5f;
  build_fluid_vertices(s.in, curf.data(), false, water.data(), lava.data());
  EXPECT_FLOAT_EQ(water[256 * 2 + 128].tail.foam, 0.5f);
  EXPECT_EQ(lava[256 * 2 + 128].tail.foam, 0.0f);
}

TEST(HmRenderMesh, FluidQuadsNeedFourCorners) {
  Scene s;
  std::vector<FluidSurface> curf(HMR_WINDOW_CELLS, FluidSurface{NO_FLUID, NO_FLUID});
  for (int n : {100 * 256 + 100, 100 * 256 + 101, 101 * 256 + 100, 101 * 256 + 101}) curf[n].water = 1;
  for (int n : {50 * 256 + 50, 50 * 256 + 51, 51 * 256 + 50}) curf[n] = {1, 1};
  for (int n : {120 * 256 + 10, 120 * 256 + 11, 121 * 256 + 10, 121 * 256 + 11}) curf[n].lava = 1;
  curf[0].lava = curf[1].lava = curf[256].lava = curf[257].lava = 1;  // outside the disc
  std::vector<uint16_t> waterIB(6 * 255 * 255), lavaIB(6 * 255 * 255);
  // Starting at -1, a count the builder failed to write cannot pass for a result.
  int waterQuads = -1, lavaQuads = -1;
  build_fluid_quads(s.in, curf.data(), waterIB.data(), &waterQuads, lavaIB.data(), &lavaQuads);
  ASSERT_EQ(waterQuads, 1);
  ASSERT_EQ(lavaQuads, 1);
  // Two triangles share the diagonal from the next column to the next row; the order of corners
  // fixes the winding.
  uint16_t want[6] = {100 * 256 + 100, 101 * 256 + 100, 100 * 256 + 101, 100 * 256 + 101, 101 * 256 + 100, 101 * 256 + 101};
  for (int k = 0; k < 6; k++) EXPECT_EQ(waterIB[k], want[k]);
  EXPECT_EQ(lavaIB[0], 120 * 256 + 10);
}

TEST(HmRenderMesh, HorizonGridStepsFourCells) {
  Scene s;
  s.in.cx = 2, s.in.cz = 300, s.in.f = 0.25f;
  // Vertex 2 stands 2 * 4 = 8 cells past the origin, and & ~3 rounds -211 down to -212. Depths mix
  // by magnitude: lava 1 deep and water 5 deep at 0.25 give 1 + 4 * 0.25 = 2, where signed values
  // would give 0.5.
  s.older.water(-512 + 8, (300 - 511) & ~3).setDepth(-8192);
  s.newer.water(-512 + 8, (300 - 511) & ~3).setDepth(5 * 8192);
  std::vector<HorizonVertex> out(HMR_WINDOW_CELLS);
  build_horizon(s.in, out.data());
  EXPECT_EQ(out[0].x, -512);
  EXPECT_EQ(out[0].z, -212);
  EXPECT_EQ(out[2].depth, 2.0f);
  EXPECT_EQ(out[256 * 255 + 255].x, -512 + 1020);
}

}  // namespace
