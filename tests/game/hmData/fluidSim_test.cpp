// The fluid simulation, each behaviour on a small fixture in a world that is
// otherwise dry and flat: evaporation, lava cooling, the reactions of water and
// lava, walls, flux limits, foam, conservation in a closed basin, and the graph.
#include <gtest/gtest.h>

#include <cmath>

#include "doubles.h"
#include "fluidCells.h"
#include "fluidSim.h"
#include "fluidWorld.h"
#include "misc/qy_noise.h"
#include "mtask/multiTask.h"

using namespace HeightmapData;

namespace {

class TaskEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    init_multi_task(2);  // one worker: tests run side by side with others
    game_noise.init(77);
  }
  void TearDown() override { close_multi_task(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new TaskEnv);

constexpr float U = 1.0f / 8192;

class Fluid : public ::testing::Test {
 protected:
  FluidWorld world;
  void SetUp() override {
    vapor_requests.clear();
    gfx_quality = 1;
  }
  Water& at(int x, int z) { return water_cell(hmap_index(x, z)); }
  float& land(int x, int z) { return hmap[hmap_index(x, z)]; }
  // Land of `height` on the ring around (x, z).
  void wall(int x, int z, float height) {
    for (int dz = -1; dz <= 1; dz++)
      for (int dx = -1; dx <= 1; dx++)
        if (dx || dz) land(x + dx, z + dz) = target_hmap[hmap_index(x + dx, z + dz)] = height;
  }
};

TEST_F(Fluid, DryFlatWorldGathersFoamFromBlockedFaces) {
  const uint32_t expected[] = {5, 9, 12, 14, 16};
  for (uint32_t f : expected) {
    world.step();
    EXPECT_EQ(at(17, 300).foam(), f);
  }
  for (int s = 0; s < 30; s++) world.step();
  for (int i : {0, 5000, HMAP_CELLS - 1}) {
    EXPECT_EQ(water_cell(i).foam(), 19u);
    EXPECT_EQ(water_cell(i).depth(), 0);
    EXPECT_EQ(water_cell(i).flowX, 0);
    EXPECT_EQ(water_cell(i).flowZ, 0);
  }
}

TEST_F(Fluid, ThinWaterEvaporatesOrVanishes) {
  at(50, 50).setDepth(lrintf(0.3f * 8192));
  wall(50, 50, 5.0f);
  at(200, 10).setDepth(lrintf(0.005f * 8192));
  at(201, 10).setDepth(lrintf(0.7f * 8192));
  wall(201, 10, 5.0f);
  land(200, 10) = 5.0f;  // a shelf beside the deep pit: the thin water cannot flow in
  world.step();
  EXPECT_EQ(at(50, 50).depth(), lrintf(0.3f * 0.9985f * 8192));
  EXPECT_EQ(at(200, 10).depth(), 0);
  EXPECT_EQ(at(201, 10).depth(), lrintf(0.7f * 8192));  // deep water does not evaporate
}

TEST_F(Fluid, LavaCoolsIntoRock) {
  at(30, 40).setDepth(-16);  // 0.002 lava: all of it solidifies
  at(80, 40).setDepth(-8192);
  wall(80, 40, 5.0f);
  world.step();
  EXPECT_EQ(at(30, 40).depth(), 0);
  EXPECT_EQ(land(30, 40), 16 * U);
  EXPECT_EQ(target_hmap[hmap_index(30, 40)], 16 * U);
  const Surface& s = surface[hmap_index(30, 40)];
  EXPECT_EQ(s.color, 0x00030303u);
  EXPECT_EQ(s.topColor, 0x800A0A0Au);
  EXPECT_EQ(s.marks(), 0x80u);
  EXPECT_EQ(at(80, 40).depth(), -8192 + 20);  // 0.0025 of 1.0 per step
  EXPECT_EQ(land(80, 40), 0.0025f);
  // Once marked, further cooling keeps the colours.
  surface[hmap_index(80, 40)].color = 0xFF112233u;
  world.step();
  EXPECT_EQ(surface[hmap_index(80, 40)].color, 0xFF112233u);
}

TEST_F(Fluid, LavaMeetingWaterTurnsIntoRock) {
  struct Case {
    int quality;
    size_t requests;
  } cases[] = {{1, 1}, {0, 0}};
  for (const Case& c : cases) {
    gfx_quality = c.quality;
    vapor_requests.clear();
    reset();
    int i = hmap_index(10, 20);
    land(10, 20) = 3.0f;
    at(10, 20).setDepth(819);
    at(10, 20).flowX = 500;
    at(10, 20).flowZ = -300;
    addLava(i, 1638);
    EXPECT_EQ(land(10, 20), 3.0f + 819 * U);
    EXPECT_EQ(at(10, 20).depth(), -819);
    EXPECT_EQ(at(10, 20).flowX, 0);
    EXPECT_EQ(at(10, 20).flowZ, 0);
    EXPECT_EQ(surface[i].marks(), 0x80u);
    ASSERT_EQ(vapor_requests.size(), c.requests);
    if (c.requests) {
      EXPECT_EQ(vapor_requests[0].x, 10);
      EXPECT_EQ(vapor_requests[0].z, 20);
      EXPECT_EQ(vapor_requests[0].y, land(10, 20) + 819 * U);
      EXPECT_EQ(vapor_requests[0].amount, 819 * U);
    }
  }
  // Water poured on lava: the smaller amount becomes rock; fluxes stay.
  reset();
  at(5, 5).setDepth(-100);
  at(5, 5).flowX = 7;
  addWater(hmap_index(5, 5), 30);
  EXPECT_EQ(at(5, 5).depth(), -70);
  EXPECT_EQ(land(5, 5), 30 * U);
  EXPECT_EQ(at(5, 5).flowX, 7);
}

TEST_F(Fluid, RemovalsLeaveTheOtherFluidAlone) {
  struct Case {
    int depth;
    bool lava;
    int amount, after;
  } cases[] = {{100, false, -30, 70}, {100, false, -100, 0}, {100, false, -500, 0}, {-100, false, -30, -100},
               {-100, true, -30, -70}, {-100, true, -100, 0}, {-100, true, -500, 0}, {100, true, -30, 100},
               {100, false, 0, 100},   {-100, true, 0, -100}};
  for (const Case& c : cases) {
    at(3, 3).setDepth(c.depth);
    if (c.lava)
      addLava(hmap_index(3, 3), c.amount);
    else
      addWater(hmap_index(3, 3), c.amount);
    EXPECT_EQ(at(3, 3).depth(), c.after) << c.depth << (c.lava ? " lava " : " water ") << c.amount;
  }
  EXPECT_TRUE(vapor_requests.empty());
  EXPECT_EQ(land(3, 3), 0.0f);
}

TEST_F(Fluid, LavaFlowingIntoWaterMakesRockAndVapour) {
  // A lava cell whose flow is already running east, walled on the other sides,
  // pours into a pit of water.
  int x = 0, z = 0;
  for (int k = 0; k < HMAP_CELLS && !x; k++)
    if (game_noise.perm[game_noise.perm[k & 255] + ((k >> 9) & 255)] == 255 && (k & 511) > 8 && (k & 511) < 500)
      x = k & 511, z = k >> 9;
  ASSERT_NE(x, 0);
  wall(x, z, 10.0f);
  wall(x + 1, z, 10.0f);
  land(x, z) = 2.0f;
  land(x + 1, z) = 0.0f;
  at(x, z).setDepth(-1638);
  at(x + 1, z).setDepth(819);
  for (int k = -2; k <= 0; k++) at(x + k, z).flowX = 16384;
  world.step();
  EXPECT_EQ(land(x + 1, z), 819 * U);
  EXPECT_LT(at(x + 1, z).depth(), -800);
  EXPECT_EQ(at(x + 1, z).flowX, 0);
  EXPECT_EQ(at(x + 1, z).flowZ, 0);
  EXPECT_EQ(at(x, z).depth(), 0);
  EXPECT_EQ(vapor_requests.size(), 1u);
}

TEST_F(Fluid, WallsStopEveryOutflow) {
  // Fluxes set in the destination as the flux pass would leave them.
  EarthseaData* src = world.next.get();
  reset();
  wall(60, 60, 3.0f);
  at(60, 60).setDepth(8192);
  at(60, 60).flowX = 9000;
  at(60, 60).flowZ = 9000;
  at(59, 60).flowX = -9000;
  at(60, 59).flowZ = -9000;
  at(100, 60).setDepth(4096);
  at(100, 60).flowX = 1;  // a total of one unit moves nothing
  memcpy(static_cast<void*>(src->water), &water_cell(0), sizeof(Water) * HMAP_CELLS);
  fluid_move_block(src->water, 64, 0);
  fluid_move_block(src->water, 0, 0);
  EXPECT_EQ(at(60, 60).depth(), 8192);
  EXPECT_EQ(at(100, 60).depth(), 4096);
  for (int dz = -1; dz <= 1; dz++)
    for (int dx = -1; dx <= 1; dx++)
      if (dx || dz) {
        EXPECT_EQ(at(60 + dx, 60 + dz).depth(), 0);
      }
  EXPECT_EQ(at(101, 60).depth(), 0);
}

TEST_F(Fluid, FluxesClampAtTheInt16Range) {
  at(300, 300).setDepth(100 * 8192);
  world.step();
  EXPECT_EQ(at(300, 300).flowX, 32767);
  EXPECT_EQ(at(300, 300).flowZ, 32767);
  EXPECT_EQ(at(299, 300).flowX, -32768);
  EXPECT_EQ(at(300, 299).flowZ, -32768);
}

TEST_F(Fluid, ClosedBasinKeepsItsVolume) {
  for (int z = 0; z < 40; z++)
    for (int x = 0; x < 40; x++) {
      bool rim = x == 0 || z == 0 || x == 39 || z == 39;
      land(x + 200, z + 200) = rim ? 50.0f : 0.05f * float((x * 3 + z) % 7);
      if (!rim) at(x + 200, z + 200).setDepth(lrintf((1.0f + 0.03f * float(x)) * 8192));
    }
  auto volume = [&] {
    int64_t v = 0;
    for (int i = 0; i < HMAP_CELLS; i++) v += water_cell(i).depth();
    return v;
  };
  int64_t before = volume();
  int64_t worst = 0;
  for (int s = 0; s < 100; s++) {
    world.step();
    worst = std::max(worst, std::abs(volume() - before));
  }
  // Each moving cell may gain or lose up to two units to the rounding of its
  // four shares; far fewer do.
  EXPECT_LE(worst, 38 * 38 * 2) << worst;
  EXPECT_NE(at(220, 220).flowX, 0);  // it did flow
  for (int i = 0; i < HMAP_CELLS; i++)
    if (hmap[i] != 50.0f && ((i & 511) < 200 || (i & 511) >= 240 || (i >> 9) < 200 || (i >> 9) >= 240))
    {
      ASSERT_EQ(water_cell(i).depth(), 0) << (i & 511) << "," << (i >> 9);
    }
}

TEST_F(Fluid, StepRegistersItsTimingTrackers) {
  world.step();
  EXPECT_GE(fsim1Timing.index, 0);
  EXPECT_GE(fsim2Timing.index, 0);
  EXPECT_STREQ(fsim1Timing.name, "fsim 1");
  EXPECT_STREQ(fsim2Timing.name, "fsim 2");
}

}  // namespace
