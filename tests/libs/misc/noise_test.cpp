/*
 * Compares the noise functions with slow double-precision references that read the same
 * NoiseContext tables. The shuffle and jitter tables are themselves checked against a separate
 * generator, because each reference takes its hashes from them. Results that are exact in float
 * are compared with equality, the others with a tolerance for float rounding. The remaining tests
 * cover ties, extreme coordinates, tiling periods and the fatal exit on a bad period.
 */
#include "misc/qy_noise.h"
#include "misc/qy_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Reference xorshift64* written from the published recipe.
uint32_t ref_next32(uint64_t& x) {
  // The state must not be 0: shifts and xors of 0 give 0 again, so the sequence would stay there.
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  return uint32_t(x * 0x2545F4914F6CDD1Dull);
}

TEST(NoiseContext, InitShufflesThenFillsJitter) {
  for (uint64_t seed : {1ull, 2ull, 99999ull}) {
    NoiseContext ctx;
    ctx.init(seed);
    uint64_t x = seed;
    int perm[256];
    for (int i = 0; i < 256; i++) perm[i] = i;
    // Shuffles from the top down, with one draw per step. The 64-bit product scales a draw to
    // 0..i: at i = 255 a draw of 2^31 gives (2^31 * 256) >> 32 = 128. These 255 draws come before
    // the jitter draws, so changing their number or order changes both tables.
    for (int i = 255; i >= 1; i--) std::swap(perm[i], perm[(uint64_t(ref_next32(x)) * (i + 1)) >> 32]);
    // The 256 entries are stored twice, so an index such as perm[a] + b, at most 255 + 255 = 510,
    // needs no second wrap.
    for (int i = 0; i < 512; i++) ASSERT_EQ(ctx.perm[i], perm[i & 255]) << i;
    // The low 23 bits divided by 2^23 lie in [0, 1) and fit a float exactly, which is why equality
    // holds.
    for (int i = 0; i < 512; i++) ASSERT_EQ(ctx.rnd[i], float(ldexp(double(ref_next32(x) & 0x7FFFFF), -23))) << i;
    EXPECT_EQ(ctx.seed, seed);
  }
  // Seed 0 has to yield the tables of seed 1, as a zero state cannot advance, while the seed field
  // still reports 0.
  NoiseContext a, b;
  a.init(0);
  b.init(1);
  EXPECT_EQ(memcmp(a.perm, b.perm, sizeof a.perm), 0);
  EXPECT_EQ(memcmp(a.rnd, b.rnd, sizeof a.rnd), 0);
  EXPECT_EQ(a.seed, 0u);
}

// The result lies in 0..b-1 for negative a too: -7 % 3 is -1 in C++, and adding 3 gives 2.
TEST(PosMod, Table) {
  struct {
    int a, b, r;
  } cases[] = {{7, 3, 1}, {-7, 3, 2}, {-3, 3, 0}, {0, 5, 0}, {-1, 512, 511}, {5, 1, 0}, {-5, 1, 0}};
  for (auto& c : cases) EXPECT_EQ(pos_mod(c.a, c.b), c.r) << c.a << " " << c.b;
}

// Sums the pull of the two neighbouring integers, each a slope times the distance, faded by (1 -
// d^2)^4. Bits 0 to 2 of the hash give a slope size of 1 to 8 and bit 3 the sign: 3 gives 4, 11
// gives -4. At an integer x the first term has d = 0 and the second has a fade of 0, so the noise
// vanishes.
double ref_noise1(const NoiseContext& ctx, double x) {
  int i = int(floor(x));
  double d = x - i;
  auto g = [](int h) { return h & 8 ? -(h & 7) - 1.0 : (h & 7) + 1.0; };
  double f0 = pow(1 - d * d, 4), f1 = pow(1 - (d - 1) * (d - 1), 4);
  return (g(ctx.perm[i & 255]) * f0 * d + g(ctx.perm[(i + 1) & 255]) * f1 * (d - 1)) * 0.4;
}

TEST(Noise1, AgreesWithReferenceAndVanishesAtIntegers) {
  NoiseContext ctx;
  ctx.init(31337);
  for (int i = -600; i <= 600; i++) EXPECT_EQ(noise1(ctx, float(i)), 0.0f) << i;
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> uni(-300, 300);
  for (int n = 0; n < 5000; n++) {
    float x = uni(gen);
    EXPECT_NEAR(noise1(ctx, x), ref_noise1(ctx, x), 2e-5) << x;
  }
}

// 4D simplex noise in double: the corners are walked by sorting the axes by their
// offsets instead of the lookup table.
double ref_noise4(const NoiseContext& ctx, const double in[4]) {
  // F skews the point onto a grid of unit cells, where floor finds its cell; G takes the cell's
  // corner back to the original space, so d0 is the offset from that corner.
  const double F = (sqrt(5.0) - 1) / 4, G = (5 - sqrt(5.0)) / 20;
  double s = (in[0] + in[1] + in[2] + in[3]) * F;
  int cell[4];
  double d0[4];
  for (int a = 0; a < 4; a++) cell[a] = int(floor(in[a] + s));
  double t = (cell[0] + cell[1] + cell[2] + cell[3]) * G;
  for (int a = 0; a < 4; a++) d0[a] = in[a] - (cell[a] - t);
  int order[4] = {0, 1, 2, 3};
  // Largest offset first; on equal offsets the later axis counts as larger.
  std::sort(order, order + 4, [&](int p, int q) { return d0[p] > d0[q] || (d0[p] == d0[q] && p > q); });
  static const int grad[32][4] = {
      {0, 1, 1, 1}, {0, 1, 1, -1}, {0, 1, -1, 1}, {0, 1, -1, -1}, {0, -1, 1, 1}, {0, -1, 1, -1}, {0, -1, -1, 1}, {0, -1, -1, -1},
      {1, 0, 1, 1}, {1, 0, 1, -1}, {1, 0, -1, 1}, {1, 0, -1, -1}, {-1, 0, 1, 1}, {-1, 0, 1, -1}, {-1, 0, -1, 1}, {-1, 0, -1, -1},
      {1, 1, 0, 1}, {1, 1, 0, -1}, {1, -1, 0, 1}, {1, -1, 0, -1}, {-1, 1, 0, 1}, {-1, 1, 0, -1}, {-1, -1, 0, 1}, {-1, -1, 0, -1},
      {1, 1, 1, 0}, {1, 1, -1, 0}, {1, -1, 1, 0}, {1, -1, -1, 0}, {-1, 1, 1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}, {-1, -1, -1, 0}};
  // The walk goes from corner 0000 to 1111, switching on one axis per step. Offsets {.4, .1, .3,
  // .2} switch on axes 0, 2, 3, 1. Each step also shifts all four coordinates by G, hence corner *
  // G below.
  int off[4] = {0, 0, 0, 0};
  double sum = 0;
  for (int corner = 0; corner < 5; corner++) {
    if (corner > 0) off[order[corner - 1]] = 1;
    double d[4], len2 = 0;
    for (int a = 0; a < 4; a++) d[a] = d0[a] - off[a] + corner * G, len2 += d[a] * d[a];
    const uint8_t* p = ctx.perm;
    // Each coordinate is wrapped to 8 bits before the inner hash is added, so the index stays
    // within the doubled table.
    int h = p[((cell[0] + off[0]) & 255) + p[((cell[1] + off[1]) & 255) + p[((cell[2] + off[2]) & 255) + p[(cell[3] + off[3]) & 255]]]];
    // Corners farther than sqrt(0.6) add nothing. The skip is needed because the fourth power
    // would turn a negative value positive.
    double tt = 0.6 - len2;
    if (tt < 0) continue;
    const int* g = grad[h & 31];
    sum += pow(tt, 4) * (g[0] * d[0] + g[1] * d[1] + g[2] * d[2] + g[3] * d[3]);
  }
  return 27 * sum;
}

TEST(Noise4, AgreesWithReference) {
  NoiseContext ctx;
  ctx.init(2024);
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> uni(-100, 100);
  float lo = 0, hi = 0;
  for (int n = 0; n < 20000; n++) {
    float p[4] = {uni(gen), uni(gen), uni(gen), uni(gen)};
    // Widening the same floats gives both functions identical input, so only their arithmetic can
    // differ.
    double in[4] = {p[0], p[1], p[2], p[3]};
    float v = noise4(ctx, p[0], p[1], p[2], p[3]);
    ASSERT_NEAR(v, ref_noise4(ctx, in), 2e-4) << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  // Both extremes must be reached, so output stuck near 0 fails here, and the outer limits leave a
  // little slack around -1..1.
  EXPECT_LT(lo, -0.5f);
  EXPECT_GT(hi, 0.5f);
  EXPECT_GE(lo, -1.1f);
  EXPECT_LE(hi, 1.1f);
}

// Scripts pass any float. A coordinate whose cell lies outside the int range
// (infinite, NaN, huge) gives 0; large ones inside it give ordinary noise,
// though the four cells' sum no longer fits an int.
TEST(Noise4, CoordinatesBeyondTheIntRangeGiveZero) {
  NoiseContext ctx;
  ctx.init(2024);
  const float inf = INFINITY, nan = NAN;
  struct Case {
    float p[4];
    bool zero;
  } cases[] = {
      {{inf, 0.3f, 0.2f, 0.1f}, true},      {{0.3f, -inf, 0.2f, 0.1f}, true},
      {{0.3f, 0.2f, nan, 0.1f}, true},      {{0.3f, 0.2f, 0.1f, 3e9f}, true},
      {{-3e9f, 0.2f, 0.1f, 0.4f}, true},    {{1e38f, 1e38f, -1e38f, -1e38f}, true},
      {{6e8f, 6e8f, 6e8f, 6e8f}, false},    {{-6e8f, -6e8f, -6e8f, -6e8f}, false},
  };
  // For four times 6e8 the skew adds about 7.4e8, so each cell is near 1.34e9 and fits an int, but
  // their sum of about 5.4e9 does not. A single 3e9 is already out of range.
  for (const Case& c : cases) {
    float v = noise4(ctx, c.p[0], c.p[1], c.p[2], c.p[3]);
    if (c.zero) {
      EXPECT_EQ(v, 0.0f) << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
    }
    EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.1f) << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
  }
}

// Each axis is wrapped round a circle of circumference period, so x + period lands on the same 4D
// point. For period 4 the radius is 4 / (2 * pi), about 0.64. The tolerance is for the shifted
// angle rounding differently in float.
TEST(TiledNoise2, RepeatsWithPeriodAndSamplesTwoCircles) {
  NoiseContext ctx;
  ctx.init(8);
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> uni(0, 64);
  for (float period : {4.0f, 16.0f, 37.5f}) {
    for (int n = 0; n < 500; n++) {
      float x = uni(gen), y = uni(gen);
      float v = tiled_noise2(ctx, x, y, period);
      EXPECT_NEAR(v, tiled_noise2(ctx, x + period, y, period), 2e-4f);
      EXPECT_NEAR(v, tiled_noise2(ctx, x, y + period, period), 2e-4f);
      double r = period / (2 * M_PI), ax = 2 * M_PI * x / period, ay = 2 * M_PI * y / period;
      double in[4] = {r * cos(ax), r * cos(ay), r * sin(ax), r * sin(ay)};
      EXPECT_NEAR(v, ref_noise4(ctx, in), 2e-4);
    }
  }
}

TEST(Noise, SameSeedSameBits) {
  NoiseContext a, b;
  a.init(55);
  b.init(55);
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> uni(-50, 50);
  for (int n = 0; n < 1000; n++) {
    float x = uni(gen), y = uni(gen), z = uni(gen), w = uni(gen);
    // Comparing bits also tells 0 from -0, which float equality does not.
    EXPECT_EQ(std::bit_cast<uint32_t>(noise1(a, x)), std::bit_cast<uint32_t>(noise1(b, x)));
    EXPECT_EQ(std::bit_cast<uint32_t>(noise4(a, x, y, z, w)), std::bit_cast<uint32_t>(noise4(b, x, y, z, w)));
    EXPECT_EQ(std::bit_cast<uint32_t>(tiled_noise2(a, x, y, 8)), std::bit_cast<uint32_t>(tiled_noise2(b, x, y, 8)));
  }
}

// px and py lead from the sample to the cell's feature point, and d2 is the squared length of that
// offset.
struct RefCell {
  double px, py, d2;
  int id;
};

// The nine cells around (x, y) in visiting order, from the formula.
std::vector<RefCell> ref_cells(const NoiseContext& ctx, double x, double y, int period) {
  std::vector<RefCell> out;
  int xi = int(floor(x)), yi = int(floor(y));
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      // The second modulo brings negative cells into 0..period-1: with period 3, cell -2 gives -2
      // + 3 = 1.
      int cx = ((xi + dx) % period + period) % period, cy = ((yi + dy) % period + period) % period;
      int h = ctx.perm[ctx.perm[cy & 255] + (cx & 255)];
      // Each hash owns two neighbouring jitter entries, x then y. The largest hash, 255, uses 510
      // and 511, the last of the 512.
      double px = dx + ctx.rnd[2 * h] - (x - xi), py = dy + ctx.rnd[2 * h + 1] - (y - yi);
      out.push_back({px, py, px * px + py * py, cy * 65536 + cx});
    }
  return out;
}

TEST(Voronoi, All9AndNear4AgreeWithReference) {
  NoiseContext ctx;
  ctx.init(4711);
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> uni(-40, 40);
  for (int period : {1, 3, 7, 300}) {
    for (int n = 0; n < 300; n++) {
      float x = uni(gen) + 0.01f, y = uni(gen) + 0.01f;
      std::vector<RefCell> ref = ref_cells(ctx, x, y, period);
      Point2 pts[9];
      int ids[9];
      tiled_voronoi_noise2_all9(ctx, x, y, period, pts, ids);
      for (int i = 0; i < 9; i++) {
        EXPECT_EQ(ids[i], ref[i].id);
        EXPECT_NEAR(pts[i].x, ref[i].px, 1e-5);
        EXPECT_NEAR(pts[i].y, ref[i].py, 1e-5);
        // With period 1 all nine neighbours wrap to cell (0, 0), whose id is 0.
        if (period == 1) {
          EXPECT_EQ(ids[i], 0);
        }
      }
      // A stable sort keeps the visiting order among equal distances, the same rule as for near4.
      std::stable_sort(ref.begin(), ref.end(), [](const RefCell& a, const RefCell& b) { return a.d2 < b.d2; });
      float d2[4];
      int nid[4];
      Point2 np[4];
      tiled_voronoi_noise2_near4(ctx, x, y, period, d2, nid, np);
      for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(d2[i], ref[i].d2, 1e-4);
        EXPECT_NEAR(np[i].x, ref[i].px, 1e-5);
        if (i > 0) {
          EXPECT_LE(d2[i - 1], d2[i]);
        }
      }
      // Each output pointer may be null; these calls only have to return.
      tiled_voronoi_noise2_near4(ctx, x, y, period, nullptr, nullptr, nullptr);
      tiled_voronoi_noise2_all9(ctx, x, y, period, nullptr, nullptr);
    }
  }
}

// Sampling at the jitter of the only cell (period 1) puts the nine feature points
// on whole offsets: one at distance 0, four at 1 (visits 1, 3, 5, 7), four at 2.
// Of equal distances the earlier visit stays first.
TEST(Voronoi, Near4KeepsEarlierVisitOnTies) {
  NoiseContext ctx;
  ctx.init(1);
  int h = ctx.perm[ctx.perm[0]];
  float x = ctx.rnd[2 * h], y = ctx.rnd[2 * h + 1];
  float d2[4];
  Point2 np[4];
  int ids[4];
  tiled_voronoi_noise2_near4(ctx, x, y, 1, d2, ids, np);
  // The neighbours at distance 1 are visited as (0, -1), (-1, 0), (1, 0), (0, 1). The centre takes
  // the first place, so the last of them no longer fits among four.
  const float expect[4][3] = {{0, 0, 0}, {1, 0, -1}, {1, -1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(d2[i], expect[i][0]) << i;
    EXPECT_EQ(np[i].x, expect[i][1]) << i;
    EXPECT_EQ(np[i].y, expect[i][2]) << i;
    EXPECT_EQ(ids[i], 0);
  }
}

// The call runs in a child process, so its exit with code 100 does not end the test run.
TEST(Voronoi, NonPositivePeriodIsFatal) {
  NoiseContext ctx;
  ctx.init(1);
  EXPECT_EXIT(tiled_voronoi_noise2_all9(ctx, 0, 0, 0, nullptr, nullptr), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(period>0\\)");
}

}  // namespace
