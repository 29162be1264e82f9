// Lightning: generation on the torus, the generator steps each bolt takes, the
// lit window of the written vertices and removal.
#include "lightning.h"

#include <gtest/gtest.h>

#include <vector>

#include "commonFx.h"
#include "fakeWriter.h"
#include "misc/qy_noise.h"
#include "misc/qy_ramp.h"
#include "misc/qy_random.h"
#include "sceneView.h"

namespace {

// The store needs the 16-byte alignment of f.
float lightning_lane(__m128 v, int i) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return f[i];
}

// Must match the layout the trail and bolt code writes, field for field, because FakeWriter
// reinterprets the raw bytes as this type.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v, texZ;
};

class LightningTest : public ::testing::Test {
 protected:
  // Fixed noise and random seeds make the bolts the same on each run. The reset empties the global
  // bolt list, so a test's first bolt has index 0.
  void SetUp() override {
    game_noise.init(77);
    game_rnd_seed = 12345;
    reset_common_fx();
  }
  void add(__m128 from, __m128 to, __m128 dir, float amplitude, float life, int n, uint32_t color = 0xFFFFFFFF) {
    add_lightning_fx(from, to, dir, 0.5f, 4, amplitude, life, color, 0.25f, n);
  }

  // The vertices a draw writes.
  std::vector<Vertex> drawn(float t) {
    // The writer has to exist before the draw, as its constructor points the shared vertex writer
    // at a buffer, and the records are copied out before its destructor resets that writer.
    FakeWriter writer;
    render_lightning_fx(t);
    return writer.records<Vertex>();
  }
};

TEST_F(LightningTest, AtLeastThreePoints) {
  for (int n : {0, 1, 2, 3, 9}) {
    reset_common_fx();
    add(_mm_setr_ps(0, 0, 0, 1), _mm_setr_ps(10, 0, 0, 1), _mm_setzero_ps(), 1, 1, n);
    EXPECT_EQ(lightning_bolts[0].points.num, n < 3 ? 3 : n) << n;
  }
}

// With amplitude 0 the noise drops out and the bare curve is left. A dir equal to to - from gives
// a straight line, a zero dir a quadratic start: at t = 0.5 x is 20 on the first and 10 + 20 *
// 0.25 = 15 on the second.
TEST_F(LightningTest, FlatBoltsFollowTheCurve) {
  __m128 from = _mm_setr_ps(10, 5, 20, 1), to = _mm_setr_ps(30, 15, 0, 1);
  add(from, to, to - from, 0, 1, 5);  // dir = to - from: the straight line
  add(from, to, _mm_setzero_ps(), 0, 1, 5);
  for (int j = 0; j < 5; j++) {
    float t = j / 4.0f;
    __m128 line = from + (to - from) * t;
    __m128 curve = from + (to - from) * (t * t);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(lightning_lane(lightning_bolts[0].points[j].pos, k), lightning_lane(line, k), 1e-4f) << j;
      EXPECT_NEAR(lightning_lane(lightning_bolts[1].points[j].pos, k), lightning_lane(curve, k), 1e-4f) << j;
    }
  }
  // u grows by one per 16 widths of length from a random start in [0, 1).
  const LightningBolt& b = lightning_bolts[0];
  // The offset is (20, 10, -20), so the length is 30 and u grows by 30 / 8 = 3.75.
  float len = _mm_cvtss_f32(length3(to - from));
  EXPECT_NEAR(b.points[4].u - b.points[0].u, len / (16 * 0.5f), 1e-4f);
  EXPECT_GE(b.points[0].u, 0);
  EXPECT_LT(b.points[0].u, 1);
}

// The bolt runs along x, so any y at an inner point comes from the noise. The far end must still
// land on its target.
TEST_F(LightningTest, NoisyBoltKeepsItsEnds) {
  __m128 from = _mm_setr_ps(0, 0, 0, 1), to = _mm_setr_ps(40, 0, 0, 1);
  add(from, to, to - from, 3, 1, 17);
  const LightningBolt& b = lightning_bolts[0];
  EXPECT_NEAR(lightning_lane(b.points[16].pos, 0), 40, 1e-4f);
  float off = 0;
  for (int j = 1; j < 16; j++) off = std::max(off, fabsf(lightning_lane(b.points[j].pos, 1)));
  EXPECT_GT(off, 0.01f);  // displaced somewhere between the ends
}

TEST_F(LightningTest, EachBoltTakesFourGeneratorSteps) {
  // Steps a copy of the state four times and expects add to leave the real one at the same place.
  // Another number of steps would change what later users of the shared state draw.
  uint64_t state = game_rnd_seed;
  for (int i = 0; i < 4; i++) RndGen::next32(state);
  add(_mm_setzero_ps(), _mm_setr_ps(1, 0, 0, 0), _mm_setzero_ps(), 1, 1, 8);
  EXPECT_EQ(game_rnd_seed.load(), state);
}

TEST_F(LightningTest, ShortWayAcrossTheEdgeAndDrawnBesideTheCamera) {
  // On a world 512 wide, the way from 510 to 2 is +4, not -508. The end is stored unwrapped as
  // 514, so the bolt stays in one piece and a single shift by -512 draws it from -2 to 2.
  add(_mm_setr_ps(510, 0, 0, 1), _mm_setr_ps(2, 0, 0, 1), _mm_setr_ps(4, 0, 0, 0), 0, 1, 3);
  EXPECT_FLOAT_EQ(lightning_lane(lightning_bolts[0].points[2].pos, 0), 514);
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = _mm_setr_ps(1, 10, 0, 1);
  std::vector<Vertex> v = drawn(0.5f);
  // Three points make two segments of six vertices.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_NEAR(v[0].x, -2, 1e-3f);  // 510 drawn at -2, next to a camera at x = 1
  EXPECT_NEAR(v[11].x, 2, 1e-3f);
  // The view matrix is global and SetUp does not restore it.
  cur_view_itm = Matrix44();
}

// With age 0 and life 1, the draw time is the share of life gone by. Of the 21 points, point i
// lies at s = i / 20. The light first covers the start, then all but the ends, and has left the
// bolt when life is over. Full light is the colour's own alpha, 0x80 = 128.
TEST_F(LightningTest, LitWindowRunsAlongTheBolt) {
  add(_mm_setr_ps(0, 0, 0, 1), _mm_setr_ps(100, 0, 0, 1), _mm_setr_ps(100, 0, 0, 0), 0, 1, 21, 0x80FFFFFF);
  cur_view_itm = Matrix44();
  cur_view_itm.r[3] = _mm_setr_ps(50, 50, 50, 1);
  // The alpha of point i is the '+' vertex of segment i's far end (vertex 2).
  auto alphas = [&](float t) {
    std::vector<Vertex> v = drawn(t);
    std::vector<int> a;
    // The first point is the far end of no segment, so its alpha is taken from vertex 0. The 20
    // segments supply the rest.
    if (!v.empty()) a.push_back(int(v[0].color >> 24));
    for (size_t s = 0; s + 6 <= v.size(); s += 6) a.push_back(int(v[s + 2].color >> 24));
    return a;
  };
  std::vector<int> half = alphas(0.5f);
  ASSERT_EQ(half.size(), 21u);
  EXPECT_EQ(half[0], 0);
  EXPECT_EQ(half[20], 0);
  for (int i = 2; i <= 18; i++) EXPECT_EQ(half[i], 128) << i;  // fully lit away from the ends
  std::vector<int> quarter = alphas(0.25f);
  EXPECT_EQ(quarter[4], 128);   // s = 0.2
  EXPECT_EQ(quarter[14], 0);    // s = 0.7
  std::vector<int> done = alphas(1.0f);
  for (int a : done) EXPECT_EQ(a, 0);
  cur_view_itm = Matrix44();
}

// Bolts 0 and 2 die, and bolt 3 fills slot 0, giving the order 3, 1; removal that kept the order
// would give 1, 3. The age of 0.05 shows that the moved bolt was aged exactly once.
TEST_F(LightningTest, UpdateRemovesByMovingTheLastBoltIn) {
  const float lives[] = {0.01f, 1, 0.01f, 1};
  for (int i = 0; i < 4; i++) add(_mm_setr_ps(float(i), 0, 0, 1), _mm_setr_ps(9, 0, 0, 1), _mm_setzero_ps(), 0, lives[i], 3);
  update_lightning_fx(0.05f);
  ASSERT_EQ(lightning_bolts.num, 2);
  EXPECT_FLOAT_EQ(lightning_lane(lightning_bolts[0].points[0].pos, 0), 3);
  EXPECT_FLOAT_EQ(lightning_lane(lightning_bolts[1].points[0].pos, 0), 1);
  EXPECT_FLOAT_EQ(lightning_bolts[0].age, 0.05f);
  // A bolt of life 0 draws nothing lit and goes with the next update, even of dt 0.
  reset_common_fx();
  // An age of 0 already reaches a life of 0, so removal must test for reaching the life, not
  // passing it.
  add(_mm_setzero_ps(), _mm_setr_ps(9, 0, 0, 1), _mm_setzero_ps(), 0, 0, 3);
  for (const Vertex& v : drawn(0)) EXPECT_EQ(v.color >> 24, 0u);
  update_lightning_fx(0);
  EXPECT_EQ(lightning_bolts.num, 0);
}

// The second octave has half the weight and is sampled at another place, 1.1. A ramp maps each
// octave before weighting, so a flat 2 gives 2 * (1 + 0.5 + 0.25) = 3.5 whatever the noise is.
TEST(FractalNoise, OctavesAndRamp) {
  NoiseContext ctx;
  ctx.init(5);
  EXPECT_FLOAT_EQ(fractal_noise1(ctx, 1, 0.3f, 0.5f, nullptr), noise1(ctx, 0.3f));
  EXPECT_FLOAT_EQ(fractal_noise1(ctx, 2, 0.3f, 0.5f, nullptr), noise1(ctx, 0.3f) + 0.5f * noise1(ctx, 1.1f));
  FloatRamp flat = make_linear_float_ramp(2, 2);
  EXPECT_FLOAT_EQ(fractal_noise1(ctx, 3, 0.3f, 0.5f, &flat), 2 + 1 + 0.5f);
}

}  // namespace
