// A picture of the fixture terrain after 200 fluid steps, for the eye: water
// blue, lava red, foam whitening both, land grey by height. Written into
// build/test-output/ and read back.
#include <gtest/gtest.h>
#include <physfs.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "fluidWorld.h"
#include "imageFiles.h"
#include "misc/qy_noise.h"
#include "terrainFixture.h"

namespace {

uint32_t cell_colour(int i) {
  const HeightmapData::Water& w = HeightmapData::water_cell(i);
  // Heights from -6 to 14 spread over black to white, and anything beyond is held at the ends.
  float h = std::clamp((HeightmapData::hmap[i] + 6.0f) / 20.0f, 0.0f, 1.0f);
  float d = w.depthf(), foam = float(w.foam()) / 255.0f;
  float r = h, g = h, b = h;
  if (d > 0) {
    // Water darkens down to a depth of 4 and keeps that shade below it: blue falls from 1.0 to 0.6
    // and green from 0.5 to 0.2.
    float k = std::min(d, 4.0f) / 4.0f;
    r = 0.05f, g = 0.2f + 0.3f * (1 - k), b = 0.6f + 0.4f * (1 - k);
  } else if (d < 0) {
    r = 0.9f, g = 0.15f, b = 0.05f;
  }
  // Foam moves each channel towards 1, so a foam byte of 255 gives white. Dry cells skip this even
  // if their foam byte is set.
  if (d != 0) r += (1 - r) * foam, g += (1 - g) * foam, b += (1 - b) * foam;
  return 0xFF000000u | uint32_t(r * 255) | uint32_t(g * 255) << 8 | uint32_t(b * 255) << 16;
}

TEST(FluidPicture, FixtureAfterTwoHundredSteps) {
  init_multi_task(2);
  // Fixed seeds for the noise and the terrain keep the counts checked below repeatable.
  game_noise.init(1234);
  FluidWorld world;
  terrain_fixture::build(99);
  for (int s = 0; s < 200; s++) world.step();
  std::vector<uint32_t> rgba(HMAP_CELLS);
  int water = 0, lava = 0, rock = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    rgba[i] = cell_colour(i);
    int d = HeightmapData::water_cell(i).depth();
    water += d > 0, lava += d < 0, rock += (HeightmapData::surface[i].marks() & MARK_LAVA_ROCK) != 0;
  }
  // The workers are closed before the first ASSERT, which would return from the test on failure
  // and leave them running.
  close_multi_task();
  EXPECT_GT(water, HMAP_CELLS / 2);
  EXPECT_GT(lava, 100);
  EXPECT_GT(rock, lava);  // the pool's edge has cooled

  std::filesystem::create_directories(TEST_OUTPUT_DIR);
  ASSERT_TRUE(PHYSFS_init(nullptr));
  // PhysicsFS writes to the write directory but reads from mounted paths, so the folder has to be
  // registered as both for the picture to be read back.
  ASSERT_TRUE(PHYSFS_setWriteDir(TEST_OUTPUT_DIR));
  ASSERT_TRUE(PHYSFS_mount(TEST_OUTPUT_DIR, nullptr, 1));
  ASSERT_TRUE(write_png("fluid_fixture.png", HMAP_SIZE, HMAP_SIZE, 4, rgba.data(), HMAP_SIZE * 4));
  int w = 0, h = 0;
  DynArray<uint32_t> back;
  ASSERT_TRUE(load_png("fluid_fixture.png", w, h, back));
  EXPECT_EQ(w, HMAP_SIZE);
  EXPECT_EQ(h, HMAP_SIZE);
  PHYSFS_deinit();
}

}  // namespace
