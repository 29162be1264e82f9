// Land movement and its sounds: the bounded approach to the target, the group
// snap, the octant of each moving group around the camera and the life of the
// eight sound slots over the sound layer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "hmData.h"
#include "landMovingSounds.h"
#include "misc/qy_random.h"
#include "physfsScratch.h"
#include "sceneView.h"
#include "sound.h"
#include "terrainBlock.h"

using namespace HeightmapData;

namespace {

// Source and destination arrays of one step, swapped after each step.
struct LandArrays {
  // The land is declared first because the other three copy it. All start equal, so nothing moves
  // until a test edits the land or a target.
  std::vector<float> land = std::vector<float>(HMAP_CELLS + 16), target = land, dstLand = land, dstTarget = land;

  // The update reads one pair of arrays and writes the other; the swaps then make land and target
  // name the newest state. They exchange the buffers, so a pointer taken from data() before a step
  // refers to the other array afterwards.
  void step() {
    updateHmap(0.05f, land.data(), target.data(), dstLand.data(), dstTarget.data());
    land.swap(dstLand);
    target.swap(dstTarget);
  }
};

void put_camera(float x, float z) { last_frame_camera.store({x, z}); }

float movement_lane(__m128 v, int i) {
  alignas(16) float a[4];
  _mm_store_ps(a, v);
  return a[i];
}

}  // namespace

// A step closes 1% of the gap plus 0.05, so a gap of 1 is 6 * 0.99^n - 5 after n steps. That is
// about 0.007 after 18 steps, and the 19th stops exactly on the target instead of passing it.
TEST(LandMovement, ReachesATargetOneAboveInNineteenSteps) {
  LandArrays a;
  int i = hmap_index(40, 7);
  a.target[i] = 1.0f;
  for (int s = 1; s <= 19; s++) {
    a.step();
    EXPECT_EQ(a.land[i] == 1.0f, s == 19) << "step " << s << " land " << a.land[i];
    EXPECT_LE(a.land[i], 1.0f);
  }
  EXPECT_EQ(a.target[i], 1.0f);
  a.target[i] = -0.5f;
  a.step();
  // Downwards the same rule holds: the gap of 1.5 gives a step of 0.015 + 0.05.
  EXPECT_FLOAT_EQ(a.land[i], 1.0f - (1.5f * 0.01f + 0.05f));
}

TEST(LandMovement, AStillGroupSnapsAndFeedsNoSlot) {
  LandArrays a;
  put_camera(0, 0);
  // The four gaps run from 0.000225 to 0.0009, all under 0.001, so the group jumps to its targets
  // at once and stays silent.
  for (int k = 0; k < 4; k++) a.target[hmap_index(100 + k, 9)] = 0.0009f * float(k + 1) / 4;
  a.step();
  for (int k = 0; k < 4; k++) EXPECT_EQ(a.land[hmap_index(100 + k, 9)], a.target[hmap_index(100 + k, 9)]);
  for (const LandMovingSound& s : land_moving_sounds) EXPECT_EQ(movement_lane(s.accum, 3), 0.0f);
  // One cell off by 0.001 makes the group move, and it is heard.
  a.target[hmap_index(103, 9)] = a.land[hmap_index(103, 9)] + 0.001f;
  a.step();
  EXPECT_EQ(a.land[hmap_index(103, 9)], a.target[hmap_index(103, 9)]);
  // The other three cells are already on target, so the weight is this cell's gap alone. The cell
  // also arrives within this step, which shows that the weight comes from the gap before the move.
  float w = a.target[hmap_index(103, 9)] - 0.0009f;
  EXPECT_EQ(movement_lane(land_moving_sounds[0].accum, 3), w);
}

// Bit 0 of the slot means the group is on the negative x side of the camera, bit 1 the negative z
// side, and bit 2 that it is farther off in z than in x. Distances go the short way round: x = 400
// is seen at 400 - 512 = -112, so its slot is 1.
TEST(LandMovement, MovingGroupsFeedTheOctantAroundTheCamera) {
  struct Case {
    int x, z;  // the group's first cell; the camera is at (100, 200)
    int slot;
    float unwrappedX, unwrappedZ;
  } cases[] = {
      {104, 200, 0, 104, 200}, {96, 190, 7, 96, 190},  {400, 200, 1, -112, 200}, {100, 208, 4, 100, 208},
      {100, 192, 6, 100, 192}, {108, 196, 2, 108, 196}, {92, 460, 7, 92, -52},    {60, 210, 1, 60, 210}, {92, 196, 3, 92, 196},
  };
  for (const Case& c : cases) {
    LandArrays a;
    put_camera(99.6f, 200.3f);
    // This cell is already at its target. It adds height but no movement, which separates the
    // group's height, 3, from its weight, the gap of 2 in the next cell.
    a.land[hmap_index(c.x + 1, c.z)] = 3.0f;
    a.target[hmap_index(c.x + 2, c.z)] = 2.0f;
    a.target[hmap_index(c.x + 1, c.z)] = 3.0f;
    a.step();
    for (int s = 0; s < LAND_SOUND_SLOTS; s++) {
      __m128 acc = land_moving_sounds[s].accum;
      // The previous case filled a different slot in most rows, so this also shows that the sums
      // start again with each step.
      if (s != c.slot) {
        EXPECT_EQ(movement_lane(acc, 3), 0.0f) << c.x << "," << c.z << " slot " << s;
        continue;
      }
      EXPECT_EQ(movement_lane(acc, 3), 2.0f) << c.x << "," << c.z;
      // The sum holds position times weight, so dividing by lane 3 gives the centre. The position
      // is the group's first cell, not the one that moves.
      EXPECT_EQ(movement_lane(acc, 0), 2.0f * c.unwrappedX) << c.x << "," << c.z;
      EXPECT_EQ(movement_lane(acc, 1), 2.0f * 3.0f) << c.x << "," << c.z;
      EXPECT_EQ(movement_lane(acc, 2), 2.0f * c.unwrappedZ) << c.x << "," << c.z;
    }
  }
}

class LandSounds : public PhysfsScratch {
 protected:
  TerrainBlock block;
  LandArrays a;

  void start(const char* bank) {
    std::filesystem::create_directories(dir / "sound");
    std::ofstream(dir / "sound/main.bank") << bank;
    testing::internal::CaptureStdout();
    init_fmod();
    testing::internal::GetCapturedStdout();
    put_camera(100, 200);
  }
  // The instances are stopped while the system that made them still exists. The global pointer is
  // then cleared because it outlives the fixture.
  void TearDown() override {
    stopSounds();
    fmod_system->release();
    fmod_system = nullptr;
    PhysfsScratch::TearDown();
  }
  void move(int x, int z, float by) { a.target[hmap_index(x, z)] = a.land[hmap_index(x, z)] + by; }
};

TEST_F(LandSounds, ASlotPlaysAtTheWeightedCentreUntilItsOctantIsStill) {
  start("QYBANK 1\nevent event:/sound/land_moving 2.5\n");
  move(104, 200, 1.0f);
  move(112, 201, 0.5f);
  uint64_t seed = game_rnd_seed.load();
  // Repeats the draw on a copy of the seed to predict the start position, a millisecond within the
  // event's 2.5 seconds. The copy advances too, so comparing it with the global seed later proves
  // a single draw.
  int expectedPos = RndGen::range(seed, 0, 2499);
  a.step();
  FMOD::Studio::EventInstance* inst = land_moving_sounds[0].instance;
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(game_rnd_seed.load(), seed);  // exactly one draw
  for (int s = 1; s < LAND_SOUND_SLOTS; s++) EXPECT_EQ(land_moving_sounds[s].instance, nullptr);
  EXPECT_EQ(inst->state, FMOD_STUDIO_PLAYBACK_STARTING);
  EXPECT_EQ(inst->startPositionMs, expectedPos);
  // Both groups lie in octant 0 with weights 1 and 0.5, so x is (104 + 56) / 1.5, about 106.7.
  EXPECT_FLOAT_EQ(inst->attributes.position.x, (104.0f + 0.5f * 112.0f) / 1.5f);
  EXPECT_FLOAT_EQ(inst->attributes.position.z, (200.0f + 0.5f * 201.0f) / 1.5f);
  EXPECT_EQ(inst->attributes.forward.z, 1.0f);
  EXPECT_EQ(inst->attributes.up.y, 1.0f);
  float minDist = 0;
  inst->getProperty(FMOD_STUDIO_EVENT_PROPERTY_MINIMUM_DISTANCE, &minDist);
  // The audible size grows with roughly the cube root of the total weight: 1.5 gives about 11.4.
  EXPECT_FLOAT_EQ(minDist, 10.0f * powf(1.5f, 0.33333f));

  fmod_system->advance(0.05);
  a.step();  // still moving: the same instance, moved
  EXPECT_EQ(land_moving_sounds[0].instance, inst);

  fmod_system->advance(3.0);
  fmod_system->advance(3.0);  // played to its end: the next step starts a new one
  EXPECT_EQ(inst->state, FMOD_STUDIO_PLAYBACK_STOPPED);
  a.step();
  FMOD::Studio::EventInstance* second = land_moving_sounds[0].instance;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(inst->released);
  EXPECT_EQ(second->state, FMOD_STUDIO_PLAYBACK_STARTING);

  // A gap of 1 needs 19 steps in all, so 40 more are ample. The slot then lets go of its instance,
  // which is left stopping, not yet stopped.
  for (int i = 0; i < 40; i++) a.step();  // the land arrives; the octant is still
  EXPECT_EQ(land_moving_sounds[0].instance, nullptr);
  EXPECT_EQ(second->state, FMOD_STUDIO_PLAYBACK_STOPPING);
  EXPECT_TRUE(second->released);
}

TEST_F(LandSounds, WithoutTheEventLandStillMoves) {
  start("QYBANK 1\nevent event:/sound/other\n");
  move(104, 200, 1.0f);
  testing::internal::CaptureStdout();
  a.step();
  testing::internal::GetCapturedStdout();
  EXPECT_GT(a.land[hmap_index(104, 200)], 0.0f);
  for (const LandMovingSound& s : land_moving_sounds) EXPECT_EQ(s.instance, nullptr);
}

TEST_F(LandSounds, StoppingTheThreeDimensionalSoundsStopsTheLandSounds) {
  start("QYBANK 1\nevent event:/sound/land_moving\n");
  move(104, 200, 1.0f);
  // This group is 100 cells away in negative z and 4 in x, which is slot 6, so two slots are in
  // use when the stop comes.
  move(104, 100, 1.0f);
  a.step();
  FMOD::Studio::EventInstance* inst = land_moving_sounds[0].instance;
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(land_moving_sounds[6].instance, nullptr);
  stop_3d_sounds();
  for (const LandMovingSound& s : land_moving_sounds) EXPECT_EQ(s.instance, nullptr);
  EXPECT_EQ(inst->state, FMOD_STUDIO_PLAYBACK_STOPPING);
  EXPECT_TRUE(inst->released);
}
