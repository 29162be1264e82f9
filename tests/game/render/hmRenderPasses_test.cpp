// The constants of the terrain's map passes: the sun-shadow edges and fills,
// the foam cycle with its reseeds, the aperture variant of a setting.
#include <gtest/gtest.h>

#include <cmath>

#include "gen/gameobjFuncTable.h"
#include "gen/gameobjWorldState.h"
#include "hmRenderState.h"
#include "misc/qy_random.h"
#include "misc/qy_vec4.h"

namespace {

constexpr float SUN_COS = 0.9396926f;  // the sky's start value: a 20-degree disc
constexpr float MIN_TAN = -0.1413925f;
constexpr float DEG = 0.017453292f;

__m128 sun_at(float elevationDeg, float azimuthDeg) {
  float e = elevationDeg * DEG, a = azimuthDeg * DEG;
  return make_vec4(cosf(e) * cosf(a), sinf(e), cosf(e) * sinf(a), 0);
}

TEST(HmRenderPasses, SunMapEdgesAndFills) {
  struct Case {
    float elevation, azimuth;
    bool fill;
    float c0[4];
  } cases[] = {
      {90, 0, true, {-65000, -64000}},                       // overhead: all lit
      {85, 30, true, {-65000, -64000}},                      // within half the disc of the zenith
      {45, 0, false, {1.0f / 512, 0, 1.428148f, 0.700207f}},  // the disc narrowed to 35..55 degrees
      {-30, 0, true, {64000, 65000}},                        // the disc below the clamp: all shadowed
      {30, 90, false, {0, 1.0f / 512, tanf(40 * DEG), tanf(20 * DEG)}},
  };
  for (const Case& c : cases) {
    SunMapPass p = sun_map_pass(sun_at(c.elevation, c.azimuth), SUN_COS, MIN_TAN);
    EXPECT_EQ(p.fill, c.fill) << c.elevation;
    for (int k = 0; k < (c.fill ? 2 : 4); k++) EXPECT_NEAR(p.c0[k], c.c0[k], 2e-5f) << c.elevation << " " << k;
  }
}

// Between 70 and 80 degrees the upper edge's tangent formula passes the
// zenith; the map is still drawn, with the upper edge straight up.
TEST(HmRenderPasses, SunNearTheZenithStillCastsShadows) {
  for (float elevation : {70.5f, 75.0f, 79.5f}) {
    SunMapPass p = sun_map_pass(sun_at(elevation, 0), SUN_COS, MIN_TAN);
    EXPECT_FALSE(p.fill) << elevation;
    EXPECT_GT(p.c0[2], p.c0[3]) << elevation;
    EXPECT_TRUE(std::isfinite(p.c0[2])) << elevation;
    EXPECT_NEAR((atanf(p.c0[2]) - atanf(p.c0[3])) / DEG, 20, 0.01f) << elevation;  // narrowed to the disc
    EXPECT_GT(atanf(p.c0[3]) / DEG, elevation - 20) << elevation;
  }
}

// The foam's draws come from the renderer's state: the step draws from the
// shared one on the workers meanwhile.
TEST(HmRenderPasses, FoamCycleReseedsTwiceWithThreeDraws) {
  int counter = FOAM_CYCLE;
  game_rnd_seed = 55;
  render_rnd_seed = 777;
  uint64_t expect = 777;
  for (int update = 0; update < 2 * FOAM_CYCLE + 1; update++) {
    FoamPass p = next_foam_pass(counter, 300, 200);
    int expectReset = update % FOAM_CYCLE == 0 ? 1 : update % FOAM_CYCLE == FOAM_HALF_CYCLE ? 2 : 0;
    ASSERT_EQ(p.reset, expectReset) << update;
    EXPECT_EQ(counter, update % FOAM_CYCLE) << update;
    EXPECT_EQ(p.c0[3], 0.5f);
    if (!expectReset) {
      EXPECT_EQ(p.c0[0], 0);
      EXPECT_EQ(p.c1[0], 0);
      EXPECT_EQ(p.c1[2], 0);
      continue;
    }
    float r[3];
    for (float& v : r) v = RndGen::frand(expect);
    EXPECT_FLOAT_EQ(p.c0[0], 44.0f / 512);
    EXPECT_FLOAT_EQ(p.c0[1], -56.0f / 512);
    EXPECT_FLOAT_EQ(p.c1[0], 512 * r[1]);
    EXPECT_FLOAT_EQ(p.c1[1], 512 * r[2]);
    EXPECT_FLOAT_EQ(p.c1[2], cosf(6.2831853f * r[0]));
    EXPECT_FLOAT_EQ(p.c1[3], sinf(6.2831853f * r[0]));
    EXPECT_EQ(render_rnd_seed.load(), expect) << update;
    EXPECT_EQ(game_rnd_seed.load(), 55u) << update;
  }
}

TEST(HmRenderPasses, FoamWeightPeaksHalfwayThroughTheCycle) {
  struct Case {
    int counter;
    float f, weight;
  } cases[] = {{19, 1, 1}, {20, 0, 1}, {0, 0, 0}, {39, 1, 0}, {40, 0, 0}, {10, 0, 0.5f}, {29, 0.5f, 0.525f}};
  for (const Case& c : cases) EXPECT_NEAR(foam_weight(c.counter, c.f), c.weight, 1e-6f) << c.counter;
}

TEST(HmRenderPasses, ApertureVariantClampsTheSetting) {
  const int settings[][2] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {1000, 2}};
  for (const auto& s : settings) EXPECT_EQ(aperture_variant(s[0]), s[1]) << s[0];
}

// A world state without its terrain block ends the program before anything is drawn.
TEST(HmRenderPassesDeathTest, StatesWithoutTerrainAreFatal) {
  gameobj_func_table.alloc_earthsea = nullptr;
  GameObjWorldState bare(nullptr);
  Matrix44 proj;
  EXPECT_EXIT(HeightmapRenderer::prepare(&bare, &bare, 0, proj), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(oldES\\)");
  EXPECT_EXIT(HeightmapRenderer::prepare(nullptr, &bare, 0, proj), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(oldES\\)");
}

}  // namespace
