// The natives that paint masks onto the land, the fluid and the grass cover,
// and the two colour blends they use.
#include <cmath>

#include "hmapScript.h"
#include "progressDouble.h"

namespace {

using sqbind::SquirrelError;

template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const SquirrelError& e) {
    return e.msg;
  }
  return "";
}

class TerrainMasks : public HmapScriptTest {
 protected:
  void SetUp() override {
    HmapScriptTest::SetUp();
    fresh_terrain();
  }
  // Dry land whose height runs -3..3 along x, repeating every 7 columns.
  static void fresh_terrain() {
    HeightmapData::reset();
    for (int i = 0; i < MASK_CELLS; i++) HeightmapData::hmap[i] = float(cell_x(i) % 7) - 3.0f;
  }
  static float land(int x, int z) { return HeightmapData::hmap[pack_cell(x, z)]; }
  static int depth(int x, int z) { return HeightmapData::water_cell(pack_cell(x, z)).depth(); }
};

TEST_F(TerrainMasks, HeightMask) {
  std::vector<float> before(HeightmapData::hmap, HeightmapData::hmap + MASK_CELLS);
  eval("apply_height_mask(HmapMask(0), null); apply_height_mask(null, function(h) { return h })");
  EXPECT_EQ(memcmp(before.data(), HeightmapData::hmap, MASK_CELLS * sizeof(float)), 0);
  eval("apply_height_mask(HmapMask(function(x, z) { return z }), function(h, m) { return h * 2 + m })");
  EXPECT_EQ(land(4, 9), 2.0f * 1 + 9);
  eval("apply_height_mask(HmapMask(0.5), null)");
  EXPECT_EQ(land(4, 9), 11.5f);
  EXPECT_NE(failure("apply_height_mask(null, function(h) { if (h > 100) throw \"stop\"; return 200 })"), "");
  EXPECT_EQ(land(0, 0), 200.0f);  // cells before the failure keep their new heights
  EXPECT_EQ(land(1, 0), 200.0f);
  EXPECT_EQ(error_of([&] { apply_height_mask(nullptr, sqbind::SqObject(), vm); }),
            "no mask and no func in apply_height_mask()");
}

TEST_F(TerrainMasks, MinMaxClamp) {
  eval("apply_minmax_height_masks(HmapMask(function(x, z) { return z == 0 ? 5 : -1 }), HmapMask(1))");
  EXPECT_EQ(land(0, 0), 1.0f);  // lower above upper: upper wins
  EXPECT_EQ(land(0, 1), -1.0f);
  EXPECT_EQ(land(3, 1), 0.0f);
  EXPECT_EQ(land(6, 1), 1.0f);
  HmapMask one(1.0f);
  EXPECT_EQ(error_of([&] { apply_minmax_height_masks(&one, nullptr); }),
            "invalid params to apply_minmax_height_masks()");
}

TEST_F(TerrainMasks, WaterMask) {
  HeightmapData::water_cell(pack_cell(2, 0)).word = 0xAB000000u;
  eval("apply_water_mask(HmapMask(function(x, z) { return x == 1 ? -0.5 : x == 3 ? 5000.0 : 1.0 }), null)");
  EXPECT_EQ(depth(0, 0), 8192);
  EXPECT_EQ(depth(1, 0), -4096);
  EXPECT_EQ(HeightmapData::water_cell(pack_cell(2, 0)).word, 0xAB002000u);  // foam byte kept
  EXPECT_EQ(depth(3, 0), DEPTH_LIMIT);  // too deep saturates instead of wrapping into lava
  eval("apply_water_mask(HmapMask(2), function(d, m) { return d * m + 0.25 })");
  EXPECT_EQ(depth(0, 0), 2 * 8192 + 2048);
  EXPECT_EQ(depth(1, 0), -8192 + 2048);
  eval("apply_water_mask(null, function(d) { return -d })");
  EXPECT_EQ(depth(0, 0), -(2 * 8192 + 2048));
  EXPECT_EQ(error_of([&] { apply_water_mask(nullptr, sqbind::SqObject(), vm); }),
            "no mask and no func in apply_water_mask()");
}

TEST_F(TerrainMasks, LakeFluid) {
  struct Case {
    const char* name;
    float level;
    bool lava;
    int atCol0, atCol2, atCol3;  // depths of land -3, -1 and 0 inside the mask
  };
  const Case cases[] = {
      {"below all land", -3.5f, false, 0, 0, 0},
      {"at the lowest land", -3.0f, false, 0, 0, 0},
      {"water", 0.0f, false, 3 * 8192, 8192, 0},
      {"lava", 0.0f, true, -3 * 8192, -8192, 0},
      {"fractional", -0.9999f, false, int(std::nearbyint(2.0001f * 8192)), int(std::nearbyint(0.0001f * 8192)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_terrain();
    HeightmapData::water_cell(pack_cell(511, 5)).word = 0x55000000u;
    BitMap lake(0u);
    for (int z = 510; z < 520; z++)
      for (int x = -7; x < 4; x++) lake.put(x, z, true);  // across both edges
    add_lake_fluid(&lake, c.level, c.lava);
    EXPECT_EQ(depth(0, 0), c.atCol0);
    EXPECT_EQ(depth(2, 511), c.atCol2);
    EXPECT_EQ(depth(3, 5), c.atCol3);
    EXPECT_EQ(depth(0, 9), 0);  // outside the mask
    EXPECT_EQ(depth(4, 0), 0);
    EXPECT_EQ(HeightmapData::water_cell(pack_cell(511, 5)).word >> 24, 0x55u);
  }
  EXPECT_EQ(error_of([] { add_lake_fluid(nullptr, 1, false); }), "invalid params to add_lake_fluid()");
}

TEST_F(TerrainMasks, GrassBySlope) {
  for (int i = 0; i < MASK_CELLS; i++) HeightmapData::hmap[i] = 0.0f;
  for (int x = 100; x < 200; x++) HeightmapData::hmap[pack_cell(x, 50)] = float(x - 100);  // a ridge row
  HeightmapData::water_cell(pack_cell(10, 10)).setDepth(1);
  HeightmapData::water_cell(pack_cell(11, 10)).setDepth(-100);
  HeightmapData::surface[pack_cell(12, 10)].topColor = 0x80000000u;
  progress_calls.clear();
  add_grass_by_slope(0xFF00FF00u, 1.0f, 0.9f, 0.2f, nullptr);
  // The loading screen says so, without a bar.
  EXPECT_EQ(progress_calls, (std::vector<std::pair<std::string, float>>{{"adding grass", -1.0f}}));
  auto top = [](int x, int z) { return HeightmapData::surface[pack_cell(x, z)].topColor; };
  EXPECT_EQ(top(10, 10), 0u);           // water is never touched
  EXPECT_EQ(top(11, 10), 0xFF00FF00u);  // lava counts as dry; flat land gets full strength
  EXPECT_EQ(top(12, 10), 0xFF00FF00u);
  EXPECT_EQ(top(150, 49), 0u);  // up = 8 / sqrt(68): below the threshold 0.8
  // Half strength on flat land: a clear cover takes the colour at once, its alpha half.
  HeightmapData::reset();
  BitMap one(0u);
  one.put(7, 7, true);
  add_grass_by_slope(0xFF00FF00u, 0.5f, 0.0f, 1.0f, &one);
  EXPECT_EQ(top(7, 7), 0x8000FF00u);
  EXPECT_EQ(top(8, 7), 0u);
  // Flat land halfway into the fade: threshold 0.5, weight d / width = 0.5.
  HeightmapData::reset();
  add_grass_by_slope(0xFF0000FFu, 1.0f, 1.0f, 1.0f, &one);  // threshold 0.5, d = 0.5
  EXPECT_EQ(top(7, 7), 0x800000FFu);
}

TEST(ColorBlends, LerpAndCover) {
  struct Case {
    const char* name;
    uint32_t from;
    float target[4];
    float t;
    uint32_t lerp, cover;
  };
  const Case cases[] = {
      {"t 0", 0x80402010u, {1, 1, 1, 1}, 0.0f, 0x80402010u, 0x809F8F87u},  // a half cover shows half the target
      {"t 1", 0x80402010u, {0, 1, 0, 1}, 1.0f, 0xFF00FF00u, 0xFF00FF00u},
      {"clear cover takes the colour", 0x00FFFFFFu, {0, 0, 1, 1}, 0.25f, 0x40BFBFFFu, 0x400000FFu},
      {"opaque cover blends", 0xFFFF0000u, {0, 0, 1, 1}, 0.25f, 0xFFBF0040u, 0xFFBF0040u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    __m128 target = _mm_loadu_ps(c.target);
    EXPECT_EQ(uint32_t(D3dColor(c.from).lerp(target, c.t)), c.lerp);
    EXPECT_EQ(uint32_t(D3dColor(c.from).cover(target, c.t)), c.cover);
    HeightmapData::Surface s;
    s.topColor = c.from;
    s.coverTop(target, c.t);
    EXPECT_EQ(s.topColor, c.cover);
  }
}

}  // namespace
