// The records particles and trails write for a frame: visibility by age,
// interpolation, the copy nearest the camera, ramps, head sprites and ribbons.
#include <gtest/gtest.h>

#include "commonFx.h"
#include "fakeWriter.h"
#include "fxParticles.h"
#include "fxVertex.h"
#include "sceneView.h"
#include "trailFx.h"

namespace {

class FxRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_common_fx();
    cur_view_itm = Matrix44();
  }
  void TearDown() override { cur_view_itm = Matrix44(); }

  static void glow(float x, float life, float delay, const ColorRamp* colors = nullptr, const FloatRamp* sizes = nullptr) {
    add_glow_particle(_mm_setr_ps(x, 1, 0, 1), _mm_setr_ps(2, 0, 0, 0), _mm_setzero_ps(), life, delay, 3, 0xFF804020,
                      64, 32, 16, 0.5f, 2, colors, sizes, nullptr);
  }
  static std::vector<FxParticleInstance> drawn(float dt, float ik) {
    FakeWriter writer;
    glow_particles.render(dt, ik);
    return writer.records<FxParticleInstance>();
  }
};

TEST_F(FxRecordsTest, OnlyParticlesWithinTheirLifeAreDrawn) {
  glow(10, 1, 0);      // t = 0.05 / 1 + dt
  glow(20, 1, 0.5f);   // still in its delay: t < 0
  glow(30, 0.01f, 0);  // t = 2 at dt 0.02
  std::vector<FxParticleInstance> v = drawn(0.02f, 0.4f);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0].x, 10 + 0.1f * 0.4f, 1e-5f);  // prevPos 10, pos 10.1 after the creation step
  EXPECT_FLOAT_EQ(v[0].size, 3);
  EXPECT_FLOAT_EQ(v[0].roll, 0.5f);
  EXPECT_EQ(v[0].colour.u, 0xFF804020u);
  EXPECT_FLOAT_EQ(v[0].uCentre, 72.0f / 512);
  EXPECT_FLOAT_EQ(v[0].vCentre, 40.0f / 256);
  EXPECT_FLOAT_EQ(v[0].halfU, 8.0f / 512);
  EXPECT_FLOAT_EQ(v[0].halfV, -8.0f / 256);
}

TEST_F(FxRecordsTest, DrawnAtTheCopyNearestTheCamera) {
  add_glow_particle(_mm_setr_ps(511.5f, 0, 0, 1), _mm_setzero_ps(), _mm_setzero_ps(), 1, 0, 1, 0xFFFFFFFF, 0, 0, 8, 0,
                    0, nullptr, nullptr, nullptr);
  cur_view_itm.r[3] = _mm_setr_ps(0.5f, 10, 0, 1);
  std::vector<FxParticleInstance> v = drawn(0, 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FLOAT_EQ(v[0].x, -0.5f);
}

TEST_F(FxRecordsTest, RampsScaleColourAndSize) {
  static const ColorRamp half = make_fade_color_ramp(0, 0, 0x80808080u, 0x80808080u, 0x80808080u);
  static const FloatRamp twice = make_linear_float_ramp(2, 2);
  glow(10, 1, 0, &half, &twice);
  std::vector<FxParticleInstance> v = drawn(0, 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].colour.u, tint_color(0xFF804020u, color_to_vec4(0x80808080u)).u);
  EXPECT_NE(v[0].colour.u, 0xFF804020u);
  EXPECT_FLOAT_EQ(v[0].size, 6);
}

TEST_F(FxRecordsTest, ParticleStartingMidStepShowsItsPartOfTheStep) {
  glow(10, 1, 0.08f);
  glow_particles.update(0.05f);  // age -0.03: moved 0.02 s ahead
  // At dt 0.04 of a step of 0.05 (ik 0.8) it has been visible for 0.01 of its 0.02 s.
  std::vector<FxParticleInstance> v = drawn(0.04f, 0.8f);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0].x, 10 + 0.04f * 0.5f, 1e-5f);
}

struct TrailVertex {
  float x, y, z;
  uint32_t color;
  float u, v, texZ;
};

std::vector<TrailVertex> trail_drawn(int id, float ik) {
  FakeWriter writer;
  trail_table[id].render(ik);
  return writer.records<TrailVertex>();
}

TEST_F(FxRecordsTest, OnePointTrailIsItsHeadSprite) {
  int id = add_trail_fx(_mm_setr_ps(5, 5, 5, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 0.5f, 0.75f, 0xFF00FF00);
  std::vector<TrailVertex> v = trail_drawn(id, 0.5f);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 4.5f);  // - right + up
  EXPECT_FLOAT_EQ(v[0].y, 5.5f);
  EXPECT_FLOAT_EQ(v[4].x, 5.5f);  // + right - up
  for (const TrailVertex& t : v) {
    EXPECT_EQ(t.color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(t.texZ, 0.75f);
  }
  trail_table[id].headSize = 0;
  EXPECT_EQ(trail_drawn(id, 0.5f).size(), 0u);
}

TEST_F(FxRecordsTest, TwoPointRibbonIsTransparent) {
  int id = add_trail_fx(_mm_setr_ps(0, 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 0, 0, 0xFFFFFFFF);
  add_trail_point(id, _mm_setr_ps(4, 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0));
  std::vector<TrailVertex> v = trail_drawn(id, 1);
  ASSERT_EQ(v.size(), 6u);  // no head sprite, one segment
  for (const TrailVertex& t : v) EXPECT_EQ(t.color, 0u);
  EXPECT_FLOAT_EQ(v[0].x, 4);  // the newest point leads
  EXPECT_FLOAT_EQ(v[2].x, 0);
  EXPECT_FLOAT_EQ(v[1].v, 0.25f);
  EXPECT_FLOAT_EQ(v[0].v, 0);
}

TEST_F(FxRecordsTest, RibbonColoursFollowTheRampAlongTheTrail) {
  int id = add_trail_fx(_mm_setr_ps(0, 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 0, 0, 0xFFFFFFFF);
  for (int i = 1; i < 9; i++) add_trail_point(id, _mm_setr_ps(float(i), 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0));
  std::vector<TrailVertex> v = trail_drawn(id, 1);
  ASSERT_EQ(v.size(), 8u * 6);
  // Segment k ends at the point with n = 8 - k, t = n / 8, on the default ramp.
  for (int k = 0; k < 8; k++) {
    float t = float(8 - k) / 8;
    uint32_t want = k == 7 ? 0u : tint_color(0xFFFFFFFF, sample_ramp(default_trail_ramp, t)).u;
    EXPECT_EQ(v[k * 6 + 2].color, want) << k;
    EXPECT_FLOAT_EQ(v[k * 6 + 2].u, float(k + 2) * 0.0625f);  // u starts one segment ahead at ik 1
  }
  EXPECT_EQ(v[0].color, 0u);  // the leading edge is transparent
}

TEST_F(FxRecordsTest, TrailDrawnNearTheCameraStaysWhole) {
  int id = add_trail_fx(_mm_setr_ps(510, 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0), 0, 0, 0xFFFFFFFF);
  add_trail_point(id, _mm_setr_ps(514, 0, 0, 0), _mm_setzero_ps(), _mm_setr_ps(0, 1, 0, 0));
  cur_view_itm.r[3] = _mm_setr_ps(1, 0, 0, 1);
  std::vector<TrailVertex> v = trail_drawn(id, 1);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 2);   // 514 seen from 1
  EXPECT_FLOAT_EQ(v[2].x, -2);  // 510 shifted by the same amount
}

}  // namespace
