// Painting weights, masks, falloffs and noise, the paint function, and the
// smoothing of normals, against values worked out in the test.
#include <gtest/gtest.h>

#include <cmath>

#include "misc/qy_noise.h"
#include "sdfVec.h"
#include "testScript.h"
#include "voxelChecks.h"

namespace {

// A shape of voxel size 1 with points at the given voxels, offsets (0.5, 0.5, 0.5).
void add_points(VoxelGrowth& g, std::initializer_list<std::array<int, 3>> voxels, float c0 = 0) {
  // Points take their indices from the order of the list, which the tests rely on. gdist and c1 to
  // c4 start at 0, so any other value later comes from painting.
  for (const auto& v : voxels) {
    float values[6] = {0, c0, 0, 0, 0, 0};
    g.addPoint(v4(0.5f, 0.5f, 0.5f, 0), v4(0, 1, 0, 0), v[0], v[1], v[2], values);
  }
}

TEST(VoxelPaint, ModesAndMasks) {
  // Each case paints c0 = 1 with weight 0.5 over 0.25. Blend gives 0.25 + (1 - 0.25) * 0.5 =
  // 0.625, and a missing mode does the same; add gives 0.25 + 0.5. mask1 multiplies the weight by
  // the point's c1, so c1 = 0.5 adds only 0.25.
  const struct {
    const char* mode;
    bool mask1;
    float c1;
    float want;
  } cases[] = {
      {"blend", false, 0, 0.625f}, {"add", false, 0, 0.75f},   {"sub", false, 0, -0.25f},
      {nullptr, false, 0, 0.625f}, {"add", true, 0, 0.25f},    {"add", true, 0.5f, 0.5f},
      {"add", true, 4, 1.25f},  // the masked weight 2 is clamped to 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "no mode");
    TestScript s;
    ZellTable* t = s.table();
    TestScript::put(t, "c0", 1.0f);
    if (c.mode) s.put(t, "mode", c.mode);
    if (c.mask1) TestScript::put(t, "mask1", true);
    PaintParams p = parse_paint_params(t, 1);
    VoxelPoint pt{};
    pt.c0 = 0.25f;
    pt.c1 = c.c1;
    VoxelGrowth::applyPaint(pt, 0.5f, p);
    EXPECT_FLOAT_EQ(pt.c0, c.want);
    EXPECT_EQ(pt.c1, c.c1);
    EXPECT_EQ(pt.gdist, 0);
  }
}

TEST(VoxelPaint, GdistIsStoredInVoxelUnits) {
  TestScript s;
  ZellTable* t = s.table();
  TestScript::put(t, "gdist", 2.0f);
  t->create("c4", ZellDynamic::fromInt(3));  // an int stands for its value
  PaintParams p = parse_paint_params(t, 0.5f);
  // 2 world units / 0.5 per voxel = 4; c4 is not a length and stays 3.
  EXPECT_EQ(p.gdist, 4);
  EXPECT_EQ(p.c4, 3);
  // Only keys present in the table set a flag. The bits for c0 to c4 are consecutive, so c4 is
  // four places above c0.
  EXPECT_EQ(p.flags, PAINT_GDIST | (PAINT_C0 << 4));
  VoxelPoint pt{};
  VoxelGrowth::applyPaint(pt, 1, p);
  EXPECT_EQ(pt.gdist, 4);
  EXPECT_EQ(pt.c4, 3);
}

TEST(VoxelPaint, SphereAndCapsuleFalloff) {
  // Points at distance 0.5 (half the radius), 0 and 1.5 from (0.5, 0.5, 0.5).
  const struct {
    float falloff;
    float atHalf, atCentre;
  } cases[] = {{1, 0.5f, 1}, {0, 0, 0}, {2, 0.75f, 1}};
  // The values fit 1 - (d / r)^falloff: at d / r = 0.5, falloff 2 gives 1 - 0.25 = 0.75. Falloff 0
  // gives 0 even at the centre, since 0^0 counts as 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.falloff);
    for (int capsule = 0; capsule < 2; capsule++) {
      TestScript s;
      ZellTable* t = s.table();
      TestScript::put(t, "c0", 1.0f);
      VoxelGrowth g(1);
      add_points(g, {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
      // Offset 0 puts the points on the lower x faces, at world x = 1 and 2, instead of mid-voxel.
      g.points[1].offset = v4(0, 0.5f, 0.5f, 0);
      g.points[2].offset = v4(0, 0.5f, 0.5f, 0);
      // Both ends coincide, so this capsule has no length and must paint just as the sphere does.
      if (capsule)
        g.paintCapsule(v4(0.5f, 0.5f, 0.5f, 1), v4(0.5f, 0.5f, 0.5f, 1), 1, c.falloff, t);
      else
        g.paintSphere(v4(0.5f, 0.5f, 0.5f, 1), 1, c.falloff, t);
      EXPECT_FLOAT_EQ(g.points[0].c0, c.atCentre);
      EXPECT_FLOAT_EQ(g.points[1].c0, c.atHalf);
      EXPECT_EQ(g.points[2].c0, 0);
    }
  }
}

TEST(VoxelPaint, CapsuleMeasuresFromItsSegment) {
  TestScript s;
  ZellTable* t = s.table();
  TestScript::put(t, "c2", 1.0f);
  VoxelGrowth g(1);
  add_points(g, {{{0, 0, 0}}, {{3, 0, 0}}, {{6, 0, 0}}});  // world x 0.5, 3.5, 6.5 at y = z = 0.5
  // The first two points lie 0.5 below the segment. The third is level with them but past the end
  // at x = 4, over 2 away from it, so a distance to the endless line would wrongly paint it.
  g.paintCapsule(v4(0, 1, 0.5f, 1), v4(4, 1, 0.5f, 1), 1, 1, t);
  EXPECT_FLOAT_EQ(g.points[0].c2, 0.5f);
  EXPECT_FLOAT_EQ(g.points[1].c2, 0.5f);
  EXPECT_EQ(g.points[2].c2, 0);
}

TEST(VoxelPaint, ZeroRadiusPaintsNothing) {
  TestScript s;
  ZellTable* t = s.table();
  TestScript::put(t, "c0", 1.0f);
  VoxelGrowth g(1);
  // The point sits exactly at the centre, where any positive radius would reach it.
  add_points(g, {{{0, 0, 0}}});
  g.paintSphere(v4(0.5f, 0.5f, 0.5f, 1), 0, 1, t);
  g.paintSphere(v4(0.5f, 0.5f, 0.5f, 1), -1, 1, t);
  EXPECT_EQ(g.points[0].c0, 0);
}

// The reference for paintNoise: the first octave has weight 1, later ones factor, factor squared
// and so on, each at coordinates doubled and shifted by 0.5. With factor 0.7, three octaves weigh
// 1, 0.7 and 0.49. It overwrites c, so pass fresh coordinates for each point.
float noise_at(const NoiseContext& ctx, float c[4], int octaves, float factor) {
  float n = noise4(ctx, c[0], c[1], c[2], c[3]), a = factor;
  for (int o = 1; o < octaves; o++) {
    for (int k = 0; k < 4; k++) c[k] = 2 * c[k] + 0.5f;
    n += noise4(ctx, c[0], c[1], c[2], c[3]) * a;
    a *= factor;
  }
  return n;
}

TEST(VoxelPaint, NoiseWeights) {
  const struct {
    int octaves;
    float factor, bias, hardness;
    bool mirrorX;
  } cases[] = {{1, 0.5f, 0, 1, false}, {0, 0.5f, 0, 1, false}, {3, 0.7f, -0.2f, 2, false}, {2, 0.5f, 0.1f, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.octaves);
    TestScript s;
    ZellTable* t = s.table();
    TestScript::put(t, "c0", 1.0f);
    TestScript::put(t, "factor", c.factor);
    TestScript::put(t, "bias", c.bias);
    TestScript::put(t, "hardness", c.hardness);
    if (c.mirrorX) TestScript::put(t, "mirrorX", true);
    VoxelGrowth g(0.5f);
    // x runs over both signs, so the mirrored case has negative positions to fold.
    for (int i = 0; i < 40; i++) add_points(g, {{{i - 20, i % 7, -i % 5}}});
    // scale (2, 1, 3): the noise axes are the world axes scaled; offset w 0.7
    g.paintNoise(s.vm, v4(0.3f, 0.2f, 0.1f, 0.7f), v4(0, 0, 0, 1), v4(2, 1, 3, 1), c.octaves, t);
    int painted = 0;
    for (const VoxelPoint& pt : g.points) {
      auto x = lanes(g.worldPosition(pt));
      // The fold acts on the world position, before scale and offset; folding afterwards would
      // give other coordinates.
      if (c.mirrorX) x[0] = std::fabs(x[0]);
      float y[4] = {x[0] * 2 + 0.3f, x[1] + 0.2f, x[2] * 3 + 0.1f, 0.7f};
      float v = noise_at(s.random.noise, y, c.octaves, c.factor) - c.bias;
      float want = v > 0 ? std::fmin(v * c.hardness, 1.0f) : 0;
      EXPECT_NEAR(pt.c0, want, 1e-6f);
      painted += pt.c0 > 0;
    }
    // Without this, a noise that is zero everywhere could pass unnoticed.
    EXPECT_GT(painted, 0);
  }
}

TEST(VoxelPaint, NoiseOctavesZeroAndOneAgree) {
  TestScript s;
  ZellTable* t = s.table();
  TestScript::put(t, "c1", 1.0f);
  VoxelGrowth a(0.3f), b(0.3f);
  for (int i = 0; i < 30; i++) {
    add_points(a, {{{i, -i, 2 * i}}});
    add_points(b, {{{i, -i, 2 * i}}});
  }
  // Zero octaves still evaluate the first one, so the results must be equal to the bit.
  a.paintNoise(s.vm, v4(0, 0, 0, 0), v4(0, 0, 0, 1), v4(1, 1, 1, 1), 0, t);
  b.paintNoise(s.vm, v4(0, 0, 0, 0), v4(0, 0, 0, 1), v4(1, 1, 1, 1), 1, t);
  for (int i = 0; i < 30; i++) EXPECT_EQ(a.points[i].c1, b.points[i].c1);
}

// Global because the paint function is called through a plain pointer and cannot capture; clear it
// before each use.
std::vector<std::array<float, 6>> seen;
float weight_from_c0(ZellClosure*, ZellNativeInst* inst) {
  auto* r = static_cast<VoxelGrowthPoint*>(inst->native.get());
  auto p = lanes(r->p);
  seen.push_back({p[0], p[1], p[2], p[3], r->gdist, r->c0});
  // Read before the reference is dropped, since the instance may be freed with it.
  float w = r->c0;
  inst->delRef();  // as compiled code drops its argument
  return w;
}

TEST(VoxelPaint, PaintAllThroughAFunction) {
  TestScript s;
  ZellTable* t = s.table();
  TestScript::put(t, "c3", 1.0f);
  TestScript::put(t, "func", s.closure(reinterpret_cast<void*>(&weight_from_c0), RST_FLOAT,
                                       {s.instanceOf("VoxelGrowthPoint")}));
  VoxelGrowth g(0.5f);
  add_points(g, {{{0, 0, 0}}, {{1, 2, 3}}, {{-1, 0, 0}}});
  g.points[0].c0 = 0.25f;
  g.points[1].c0 = 1;
  // A negative weight is clamped to 0, so c3 stays 0 instead of becoming -1.
  g.points[2].c0 = -1;
  g.points[1].gdist = 7;
  seen.clear();
  g.paintAll(t);
  ASSERT_EQ(seen.size(), 3u);
  // World position of voxel (1, 2, 3): (1 + 0.5) * 0.5 = 0.75, then 1.25 and 1.75. gdist arrives
  // as stored, in voxel units.
  EXPECT_EQ(seen[1], (std::array<float, 6>{0.75f, 1.25f, 1.75f, 1, 7, 1}));
  EXPECT_FLOAT_EQ(g.points[0].c3, 0.25f);
  EXPECT_FLOAT_EQ(g.points[1].c3, 1);
  EXPECT_FLOAT_EQ(g.points[2].c3, 0);

  // With no func each point gets weight 1; a null table then changes nothing.
  ZellTable* plain = s.table();
  TestScript::put(plain, "c2", 0.5f);
  g.paintAll(plain);
  for (const VoxelPoint& pt : g.points) EXPECT_EQ(pt.c2, 0.5f);
  g.paintAll(nullptr);
  for (const VoxelPoint& pt : g.points) EXPECT_EQ(pt.c2, 0.5f);
}

TEST(VoxelPaintDeath, PaintAllRefusesOtherFunctions) {
  TestScript s;
  const struct {
    const char* what;
    uint32_t result;
    std::vector<uint32_t> params;
  } cases[] = {
      {"two parameters", RST_FLOAT, {s.instanceOf("VoxelGrowthPoint"), RST_INT}},
      {"other class", RST_FLOAT, {s.instanceOf("PCGPoint")}},
      {"no result", RST_VOID, {s.instanceOf("VoxelGrowthPoint")}},
      {"a vector", RST_FLOAT, {RST_VEC4F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZellTable* t = s.table();
    // The native function is the same in each case, so only the declared signature can cause the
    // refusal.
    TestScript::put(t, "func", s.closure(reinterpret_cast<void*>(&weight_from_c0), c.result, c.params));
    VoxelGrowth g(1);
    add_points(g, {{{0, 0, 0}}});
    EXPECT_DEATH(g.paintAll(t), "Zell error: invalid closure type in paintAll\\(\\)");
  }
  ZellTable* notFunc = s.table();
  // A func that is not a closure is an error too, not treated as absent.
  TestScript::put(notFunc, "func", 1.0f);
  VoxelGrowth g(1);
  EXPECT_DEATH(g.paintAll(notFunc), "invalid closure type in paintAll\\(\\)");
}

// Sums the point's normal, half of each face neighbour's and an eighth of each corner neighbour's,
// then moves the normal by k towards that direction. It reads only the old normals, so the order
// of points cannot matter.
__m128 expected_smooth(const DynArray<VoxelPoint>& before, int i, std::vector<int> faces, std::vector<int> corners,
                       float k) {
  __m128 s = before[i].normal;
  for (int j : faces) s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(0.5f), before[j].normal));
  for (int j : corners) s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(0.125f), before[j].normal));
  __m128 u = normalize3(s);
  return normalize3(_mm_add_ps(before[i].normal, _mm_mul_ps(_mm_sub_ps(u, before[i].normal), _mm_set1_ps(k))));
}

TEST(VoxelPaint, SmoothNormals) {
  for (float k : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(k);
    VoxelGrowth g(1);
    // Pairs: 0-1, 2-3 faces; 0-2, 1-3 corners; 0-3, 1-2 edges (not counted).
    add_points(g, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 1}}, {{0, 1, 1}}});
    g.points[0].normal = v4(1, 0, 0, 0);
    g.points[1].normal = normalize3(v4(0, 1, 1, 0));
    g.points[2].normal = v4(0, 0, -1, 0);
    g.points[3].normal = v4(0, -1, 0, 0);
    DynArray<VoxelPoint> before = g.points;
    g.smoothNormals(k);
    // Compared exactly, because even a renormalisation could change the last bits.
    if (k == 0) {
      for (int i = 0; i < 4; i++) EXPECT_EQ(lanes(g.points[i].normal), lanes(before[i].normal));
      continue;
    }
    const std::vector<int> faces[4] = {{1}, {0}, {3}, {2}};
    const std::vector<int> corners[4] = {{2}, {3}, {0}, {1}};
    for (int i = 0; i < 4; i++) {
      // For point 0 the sum is (1, 0, 0) + 0.5 * (0, 0.707, 0.707) + 0.125 * (0, 0, -1), about (1,
      // 0.354, 0.229).
      auto want = lanes(expected_smooth(before, i, faces[i], corners[i], k));
      auto got = lanes(g.points[i].normal);
      for (int l = 0; l < 4; l++) EXPECT_NEAR(got[l], want[l], 1e-6f) << i << " lane " << l;
    }
  }
}

}  // namespace
