// The float mask's noise generators: pinned masks on one and on four task
// threads, agreement with the land generators, and the cases their rules single out.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hmGen.h"
#include "hmapMask.h"
#include "maskFixture.h"
#include "misc/qy_noise.h"
#include "mtask/multiTask.h"
#include "terrainBlock.h"
#include "testPng.h"
#include "voronoiFields.h"

namespace {

using HmapPtr = std::unique_ptr<HmapMask>;

uint64_t mask_hash(const HmapMask& m) {
  uint64_t h = 0xCBF29CE484222325ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m.values);
  for (size_t i = 0; i < sizeof(m.values); i++) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

// Grey from the mask's range.
void write_mask_picture(const HmapMask& m, const std::string& name) {
  float lo, hi;
  field_min_max(m.values, lo, hi);
  std::vector<uint32_t> px(MASK_CELLS);
  for (int i = 0; i < MASK_CELLS; i++) {
    // A flat mask has hi == lo and would divide 0 by 0, so it is painted black instead.
    uint32_t g = hi > lo ? uint32_t((m.values[i] - lo) / (hi - lo) * 255.0f) : 0;
    px[i] = 0xFF000000u | g << 16 | g << 8 | g;
  }
  write_test_png((std::string(TEST_OUTPUT_DIR) + "/" + name + ".png").c_str(), px.data());
}

// The generators depend on both the noise table and the random state, so both are reset before a
// run that must be repeatable; otherwise the result would depend on the tests run earlier.
void reseed() {
  game_noise.init(1234);
  game_rnd_seed = 98765;
}

// Entry i is (i / 256) squared, so entry 128 holds 0.25. The curve is not linear, so leaving the
// ramp out would show in the hash.
FloatRamp square_ramp() {
  FloatRamp r;
  for (int i = 0; i < RAMP_ENTRIES; i++) r.v[i] = float(i * i) / 65536.0f;
  return r;
}

// make returns a mask the caller owns and is called twice, once per thread setting, so it must not
// keep state between calls.
struct PinnedCase {
  const char* name;
  std::function<HmapMask*()> make;
  uint64_t hash;
};

TEST(HmapMaskNoise, PinnedWithOneAndFourThreads) {
  // Static, so the lambda without captures can take its address.
  static SqFloatRamp ramp{square_ramp()};
  const PinnedCase cases[] = {
      {"mask_simplex", [] { return HmapMask::fromSimplexNoise(3.0f, 4.0f, 6, nullptr, 0.5f); }, 0x200fd1a04f161f86ull},
      {"mask_simplex_ramp", [] { return HmapMask::fromSimplexNoise(1.0f, 8.0f, 3, &ramp, 0.7f); }, 0x230f7a3c4cf691f4ull},
      {"mask_hills", [] { return HmapMask::fromVoronoiHills(8, 2.0f, 9.0f, 0.8f); }, 0xaae286f83e46a1f9ull},
      {"mask_faults", [] { return HmapMask::fromVoronoiFaults(6, 0.0f, 20.0f, 0.3f, 2, 3, 0.5f); }, 0xd2d6e85587832e77ull},
      {"mask_mosaic",
       [] {
         HmapPtr src(HmapMask::fromSimplexNoise(10.0f, 2.0f, 4, nullptr, 0.5f));
         return src->voronoiMosaic(12, 0.3f, 4.0f);
       },
       0x1518dbea46f4ba24ull},
  };
  // The first pass runs before init_multi_task() and keeps its hashes. The second compares with
  // these and not with the pinned constants, which separates a dependence on threads from a
  // changed generator.
  std::vector<uint64_t> serial;
  for (const PinnedCase& c : cases) {
    reseed();
    HmapPtr m(c.make());
    serial.push_back(mask_hash(*m));
    EXPECT_EQ(mask_hash(*m), c.hash) << c.name << ": 0x" << std::hex << mask_hash(*m);
    write_mask_picture(*m, c.name);
  }
  init_multi_task(4);
  for (size_t i = 0; i < std::size(cases); i++) {
    reseed();
    HmapPtr m(cases[i].make());
    EXPECT_EQ(mask_hash(*m), serial[i]) << cases[i].name;
  }
  // Shuts the task threads down again so that later tests do not inherit them.
  close_multi_task();
}

TEST(HmapMaskNoise, SimplexOctaves) {
  reseed();
  // Zero octaves must give the same mask as one, so the first octave is present either way. An
  // amplitude of 0 must give exactly 0 in every cell.
  HmapPtr none(HmapMask::fromSimplexNoise(2.0f, 4.0f, 0, nullptr, 0.5f));
  HmapPtr one(HmapMask::fromSimplexNoise(2.0f, 4.0f, 1, nullptr, 0.5f));
  HmapPtr flat(HmapMask::fromSimplexNoise(0.0f, 4.0f, 5, nullptr, 0.5f));
  HmapPtr three(HmapMask::fromSimplexNoise(2.0f, 4.0f, 3, nullptr, 0.25f));
  EXPECT_EQ(memcmp(none->values, one->values, sizeof(one->values)), 0);
  float lo, hi;
  field_min_max(flat->values, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  // The octave chain at a few cells: doubled coordinates shifted by a half, weights 1, p, p^2.
  for (auto [x, z] : {std::pair{0, 0}, {100, 7}, {511, 300}}) {
    // Scales 512 cells to a period of 4 noise units; each later octave doubles coordinates and
    // period together, so the mask still joins at its edges.
    float cx = float(x) * 4.0f / 512.0f, cz = float(z) * 4.0f / 512.0f;
    EXPECT_EQ(one->getraw(x, z), tiled_noise2(game_noise, cx, cz, 4.0f) * 2.0f);
    float sum = tiled_noise2(game_noise, cx, cz, 4.0f);
    sum += 0.25f * tiled_noise2(game_noise, 2 * cx + 0.5f, 2 * cz + 0.5f, 8.0f);
    // Applying c -> 2c + 0.5 twice gives 4c + 1.5, and the weight is 0.25 * 0.25.
    sum += 0.0625f * tiled_noise2(game_noise, 4 * cx + 1.5f, 4 * cz + 1.5f, 16.0f);
    EXPECT_NEAR(three->getraw(x, z), sum * 2.0f, 1e-5f) << x << "," << z;
  }
  // A constant ramp replaces every octave's noise by its value.
  static SqFloatRamp half{make_linear_float_ramp(0.5f, 0.5f)};
  HmapPtr ramped(HmapMask::fromSimplexNoise(2.0f, 4.0f, 3, &half, 0.5f));
  // (0.5 + 0.25 + 0.125) * 2 = 1.75; every term is exact in binary, so equality can be asked for.
  EXPECT_EQ(ramped->getraw(17, 33), (0.5f + 0.5f * 0.5f + 0.25f * 0.5f) * 2.0f);
}

TEST(HmapMaskNoise, VoronoiFieldsMatchTheLandGenerators) {
  TerrainBlock terrain;
  struct Case {
    const char* name;
    std::function<HmapMask*()> mask;
    std::function<void()> land;
  };
  const Case cases[] = {
      {"hills", [] { return HmapMask::fromVoronoiHills(8, 1.0f, 6.0f, 0.9f); },
       [] { HeightmapData::addVoronoiHills(8, 1.0f, 6.0f, 0.9f); }},
      {"faults", [] { return HmapMask::fromVoronoiFaults(5, -3.0f, 12.0f, 0.4f, 3, 2, 0.7f); },
       [] { HeightmapData::genVoronoiFaults(5, -3.0f, 12.0f, 0.4f, 3, 2, 0.7f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reseed();
    HmapPtr m;
    // The 256 draws fill the table of heights that the feature points pick from. The land
    // generator is reseeded below so that it gets the same table.
    EXPECT_EQ(draws_taken([&] { m.reset(c.mask()); }), 256);
    // The land generators work on the shared height map, so it is cleared before each one; heights
    // left by the previous case would break the byte comparison.
    HeightmapData::reset();
    reseed();
    c.land();
    EXPECT_EQ(memcmp(m->values, HeightmapData::hmap, sizeof(m->values)), 0);
  }
}

TEST(HmapMaskNoise, HillsOfUnitHeight) {
  reseed();
  // Lowest and highest peak are both 1, which removes the random heights from the result. With 4
  // tiles one noise unit spans 128 cells, so the radius of 0.3 is 38.4 cells.
  HmapPtr m(HmapMask::fromVoronoiHills(4, 1.0f, 1.0f, 0.3f));
  float lo, hi;
  field_min_max(m->values, lo, hi);
  EXPECT_LE(hi, 1.0f);  // the peaks lie between cell centres
  EXPECT_GT(hi, 0.99f);
  EXPECT_EQ(lo, 0.0f);
  // Each cell is the paraboloid of the nearest feature point, or 0 beyond the radius.
  for (int i = 0; i < MASK_CELLS; i += 101) {
    float d2[4];
    tiled_voronoi_noise2_near4(game_noise, float(cell_x(i)) * 4 / 512, float(cell_z(i)) * 4 / 512, 4, d2, nullptr,
                               nullptr);
    // The distances are already squared. At half the radius the height is 1 - 0.0225 / 0.09 =
    // 0.75.
    float w = 1.0f - d2[0] / (0.3f * 0.3f);
    ASSERT_NEAR(m->values[i], std::max(w, 0.0f), 1e-5f) << i;
  }
}

TEST(HmapMaskNoise, FaultsOnBordersAndWithoutSlope) {
  reseed();
  HmapPtr flat(HmapMask::fromVoronoiFaults(6, 0.0f, 10.0f, 0.0f, 1, 1, 0.0f));
  reseed();
  // After the second reseed this draws the same 256 heights the generator used, so the expected
  // values can be worked out independently.
  float heights[256];
  draw_voronoi_heights(heights, 0.0f, 10.0f);
  for (int i = 0; i < MASK_CELLS; i += 97) {
    float d2[4];
    int ids[4];
    tiled_voronoi_noise2_near4(game_noise, float(cell_x(i)) * 6 / 512, float(cell_z(i)) * 6 / 512, 6, d2, ids, nullptr);
    // An id holds the feature point's row in the upper 16 bits and its column in the lower ones;
    // the permutation table hashes the pair to one of the 256 heights.
    auto h = [&](int id) { return heights[game_noise.perm[game_noise.perm[(id >> 16) & 255] + (id & 255)]]; };
    // Without slope, each cell is the mean of its two nearest points' heights, not only those on a
    // border: 2 and 6 give 4.
    ASSERT_EQ(flat->values[i], (h(ids[0]) + h(ids[1])) * 0.5f) << i;
  }
}

TEST(HmapMaskMosaic, FlatCellsAndTheTileRange) {
  reseed();
  HmapPtr src(HmapMask::fromSimplexNoise(10.0f, 3.0f, 3, nullptr, 0.5f));
  HmapPtr flat(src->voronoiMosaic(10, 1.0f, 0.0f));
  // Every map cell takes its Voronoi cell's mean: one value per feature point.
  std::vector<float> seen(100, NAN);
  for (int i = 0; i < MASK_CELLS; i++) {
    int ids[4];
    float d2[4];
    tiled_voronoi_noise2_near4(game_noise, float(cell_x(i)) * 10 / 512, float(cell_z(i)) * 10 / 512, 10, d2, ids,
                               nullptr);
    float& v = seen[10 * (ids[0] >> 16) + (ids[0] & 0xFFFF)];
    if (std::isnan(v)) v = flat->values[i];
    ASSERT_EQ(flat->values[i], v) << i;
  }
  // Tile 1: one plane around the mean, so the steps along a row are equal away from its seam.
  HmapPtr ramp(new HmapMask(0.0f));
  // Reducing x - 100 moves the ramp's jump to about x = 356, half a turn from column 100, instead
  // of leaving it at the map edge.
  for (int i = 0; i < MASK_CELLS; i++) ramp->values[i] = 0.5f * torus_reduce(float(cell_x(i) - 100)) + 0.25f * cell_z(i);
  HmapPtr one(ramp->voronoiMosaic(1, 0.0f, 0.0f));
  float step = one->getraw(201, 40) - one->getraw(200, 40);
  for (int x : {10, 60, 150, 300, 400})
    EXPECT_NEAR(one->getraw(x + 1, 77) - one->getraw(x, 77), step, 1e-3f) << x;
  // Tile counts above 512 are cut to 512, one feature point per map cell along each axis.
  HmapPtr big(src->voronoiMosaic(1000, 0.2f, 2.0f)), cap(src->voronoiMosaic(512, 0.2f, 2.0f));
  EXPECT_EQ(memcmp(big->values, cap->values, sizeof(big->values)), 0);
  try {
    // The delete frees the mask if no error is thrown, before FAIL() reports it.
    delete src->voronoiMosaic(0, 0, 0);
    FAIL();
  } catch (const sqbind::SquirrelError& e) {
    EXPECT_STREQ(e.msg, "tile must be positive in voronoiMosaic()");
  }
}

TEST(HmapMaskNoise, TileBelowOneFailsBeforeAnyDraw) {
  struct Case {
    const char* text;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"tile must be positive in fromVoronoiHills()", [] { delete HmapMask::fromVoronoiHills(0, 0, 1, 1); }},
      {"tile must be positive in fromVoronoiFaults()", [] { delete HmapMask::fromVoronoiFaults(-2, 0, 1, 0, 1, 1, 1); }},
  };
  for (const Case& c : cases) {
    std::string error;
    // A rejected call must leave the random sequence where it was, so the tile is checked before
    // the heights are drawn. If nothing is thrown, error stays empty and the text comparison
    // fails.
    EXPECT_EQ(draws_taken([&] {
                try {
                  c.call();
                } catch (const sqbind::SquirrelError& e) {
                  error = e.msg;
                }
              }),
              0);
    EXPECT_EQ(error, c.text);
  }
}

}  // namespace
