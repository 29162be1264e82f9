// HmapMask cells, sampling, rectangle passes and the class functions, and the
// surface recolouring root functions, run through the script binding.
#include <cmath>
#include <memory>

#include "hmGen.h"
#include "hmapScript.h"

namespace {

using HmapPtr = std::unique_ptr<HmapMask>;
using sqbind::SquirrelError;

// Cell value x + 1000 z, so every cell is told apart.
HmapPtr ramp_mask() {
  HmapPtr m(new HmapMask(0.0f));
  // The largest value, 511511, is below 2^24, so each cell is held exactly and the tests can
  // compare without a tolerance.
  for (int i = 0; i < MASK_CELLS; i++) m->values[i] = float(cell_x(i) + 1000 * cell_z(i));
  return m;
}

TEST(HmapMaskCells, SamplingWrapsAndInterpolates) {
  HmapPtr m = ramp_mask();
  EXPECT_EQ(m->getraw(-1, 0), 511.0f);
  EXPECT_EQ(m->get(-1.0f, 0.0f), 511.0f);
  EXPECT_EQ(m->getraw(3, -1), 3.0f + 511000.0f);
  EXPECT_EQ(m->get(2.5f, 0.0f), 2.5f);
  EXPECT_EQ(m->get(3.0f, 0.0f), 3.0f);
  EXPECT_EQ(m->get(5.0f, 7.0f), 7005.0f);
  // Interpolates along both axes: 4.25 from the columns plus 1.5 * 1000 from the rows. Whole
  // coordinates, as in the two checks above, return the cell itself.
  EXPECT_EQ(m->get(4.25f, 1.5f), 1504.25f);
  // 513 wraps to column 1 and -511 to row 1, so the write lands at index 512 + 1.
  m->set(513, -511, 8.0f);
  EXPECT_EQ(m->values[(1 << 9) | 1], 8.0f);
}

TEST(HmapMaskCells, MinMaxAndCopy) {
  HmapPtr a(new HmapMask(-2.5f)), b = ramp_mask();
  float lo, hi;
  field_min_max(a->values, lo, hi);
  EXPECT_EQ(lo, -2.5f);
  EXPECT_EQ(hi, -2.5f);
  b->values[MASK_CELLS - 1] = -7.0f;  // the last lane of the last group
  // The maximum sits in an early group and the minimum in the last one, so the search has to cover
  // the whole array and combine its lanes properly.
  b->values[6] = 1e9f;
  field_min_max(b->values, lo, hi);
  EXPECT_EQ(lo, -7.0f);
  EXPECT_EQ(hi, 1e9f);
  // Copying from null is accepted and leaves the mask as it was.
  a->copyFrom(nullptr);
  EXPECT_EQ(a->values[77], -2.5f);
  a->copyFrom(b.get());
  EXPECT_EQ(memcmp(a->values, b->values, sizeof(a->values)), 0);
}

TEST(HmapMaskCells, MinMaxFailsOnMissingMasks) {
  HmapPtr m(new HmapMask(1.0f));
  try {
    HmapMask::fromMinMax(m.get(), nullptr, m.get(), 1, 0);
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "invalid parameters to HmapMask.fromMinMax()");
  }
}

using HmapMaskScript = HmapScriptTest;

TEST_F(HmapMaskScript, RectangleVisitsTheCellsInside) {
  struct Case {
    const char* rect;
    const char* visits;
  };
  // Both ends are inclusive and only whole coordinates inside are visited: 0.5 to 2.5 gives 1 and
  // 2. Reversed bounds visit nothing. The function receives the unwrapped coordinates, so the
  // third row reports -1,512 although that cell is (511, 0).
  const Case cases[] = {
      {"0.5, 0.5, 2.5, 1.0", "1,1 2,1 "},
      {"2.5, 0.5, 0.5, 1.0", ""},
      {"-1.0, 511.5, -1.0, 512.0", "-1,512 "},
      {"2.0, 2.0, 2.0, 2.0", "2,2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    sqbind::SqObject r = eval(std::string("local m = HmapMask(function(x, z) { return x + 1000 * z }); local s = \"\";"
                                          "m.processRect(") +
                              c.rect +
                              ", function(x, z, v) { s += x + \",\" + z + \" \"; return v + 0.5 });"
                              "return [s, m.getraw(1, 1), m.getraw(511, 0), m.getraw(0, 0)]");
    EXPECT_STREQ(r.getSlot<const char*>(0), c.visits);
    // The function returns v + 0.5, so a visited (1, 1) goes from 1001 to 1001.5 and an unvisited
    // one keeps 1001.
    EXPECT_EQ(r.getSlot<float>(1), std::string(c.visits).find("1,1") == 0 ? 1001.5f : 1001.0f);
    EXPECT_EQ(r.getSlot<float>(2), std::string(c.visits) == "-1,512 " ? 511.5f : 511.0f);
    EXPECT_EQ(r.getSlot<float>(3), 0.0f);
  }
}

TEST_F(HmapMaskScript, FunctionPassesKeepTheCellsBeforeAFailure) {
  // The mask goes into the root table so that the later script can still find it as m. Cell (3, 4)
  // becomes 2 * 3 + 4 = 10.
  HmapMask* m = mask("::m <- HmapMask(2); m.processAll(function(x, z, v) { return v * x + z }); return m");
  EXPECT_EQ(m->getraw(3, 4), 10.0f);
  EXPECT_EQ(m->getraw(511, 511), 1533.0f);
  // Cells are visited row by row, and each result is stored before the next call. When (5, 2)
  // throws, (4, 2) already holds -1 and (5, 2) keeps its 12; nothing is rolled back.
  EXPECT_NE(failure("m.processAll(function(x, z, v) { if (z == 2 && x == 5) throw \"stop\"; return -1 })"), "");
  EXPECT_EQ(m->getraw(4, 2), -1.0f);
  EXPECT_EQ(m->getraw(5, 2), 2.0f * 5 + 2);
  EXPECT_EQ(mask("return HmapMask(1.25)")->getraw(9, 9), 1.25f);
  EXPECT_EQ(mask("return HmapMask(function(x, z) { return x - z })")->getraw(1, 5), -4.0f);
  EXPECT_NE(failure("HmapMask(function(x, z) { return \"a\" })"), "");
  sqbind::SqObject mm = eval("return HmapMask(function(x, z) { return x == 7 ? -3 : z }).calcMinMax()");
  EXPECT_EQ(mm.getSlot<float>(0), -3.0f);
  EXPECT_EQ(mm.getSlot<float>(1), 511.0f);
}

TEST_F(HmapMaskScript, TerrainSources) {
  for (int i = 0; i < MASK_CELLS; i++) HeightmapData::hmap[i] = 4.0f;
  HeightmapData::water_cell(5).setDepth(8192);
  HeightmapData::water_cell(6).setDepth(-4096);
  // Fills the top byte beside the depth; the -0.5 expected below holds only if the water source
  // ignores those bits.
  HeightmapData::water_cell(6).word |= 0xAB000000u;
  HmapMask* slope = mask("return HmapMask.fromSlope()");
  // Level ground gives 8 / sqrt(64) = 1, so the value falls as the land gets steeper.
  for (int i = 0; i < MASK_CELLS; i += 997) ASSERT_EQ(slope->values[i], 1.0f) << i;
  HeightmapData::hmap[pack_cell(1, 0)] = 8.0f;  // a step east of cell (0, 0) and across the z edge
  slope = mask("return HmapMask.fromSlope()");
  // The expected numbers fit a gradient that counts a straight neighbour twice and a diagonal one
  // once. The step of 4 gives 8 squared here. Seen from (0, 511) the raised cell is diagonal
  // across the edge, so each axis gets 4 squared.
  EXPECT_FLOAT_EQ(slope->getraw(0, 0), 8.0f / std::sqrt(64.0f + 64.0f));
  EXPECT_FLOAT_EQ(slope->getraw(0, 511), 8.0f / std::sqrt(16.0f + 64.0f + 16.0f));
  EXPECT_EQ(mask("return HmapMask.fromHeight()")->getraw(1, 0), 8.0f);
  HmapMask* water = mask("return HmapMask.fromWater()");
  EXPECT_EQ(water->values[5], 1.0f);
  EXPECT_EQ(water->values[6], -0.5f);
  EXPECT_EQ(water->values[7], 0.0f);
  game_rnd_seed = 77;
  HmapMask* noise = mask("return HmapMask.fastNoise(1.0, 0.5)");
  std::unique_ptr<float[]> direct(new float[MASK_CELLS]());
  // Back to the same seed, so the direct call draws the numbers the script call drew.
  game_rnd_seed = 77;
  HeightmapData::makeFastNoise(direct.get(), 1.0f, 0.5f);
  EXPECT_EQ(memcmp(noise->values, direct.get(), sizeof(noise->values)), 0);
}

TEST_F(HmapMaskScript, MinMaxBlend) {
  eval("::lo <- HmapMask(function(x, z) { return x }); ::hi <- HmapMask(function(x, z) { return 100 + z });"
       "::t <- HmapMask(0.25)");
  struct Case {
    const char* args;
    float at37;  // cell (3, 7)
  };
  // The blend factor is t times the first number plus the second, with t = 0.25. "2, 0" and "1,
  // 0.25" both give 0.5, halfway between 3 and 107, which is 55.
  const Case cases[] = {{"0, 0", 3.0f}, {"0, 1", 107.0f}, {"2, 0", 3.0f + 104.0f * 0.5f}, {"1, 0.25", 55.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(mask(std::string("return HmapMask.fromMinMax(lo, hi, t, ") + c.args + ")")->getraw(3, 7), c.at37);
  }
  EXPECT_NE(failure("HmapMask.fromMinMax(lo, null, t, 1, 0)"), "");
}

TEST_F(HmapMaskScript, RepaintLand) {
  HeightmapData::surface[3].topColor = 0x80102030u;
  // For cell (3, 0) the function returns a colour and passes top back, so the top colour survives.
  // Elsewhere it returns a one-element array, whose only entry is a colour given as floats, and
  // the top colour becomes 0.
  eval("repaint_land(function(x, z, c, top) { return x == 3 && z == 0 ? [0x11223344, top] : [[1, 0.5, 0, 1]] })");
  EXPECT_EQ(HeightmapData::surface[3].color, 0x11223344u);
  EXPECT_EQ(HeightmapData::surface[3].topColor, 0x80102030u);
  EXPECT_EQ(HeightmapData::surface[4].color, 0xFFFF8000u);  // 127.5 rounds to even
  for (int i = 0; i < MASK_CELLS; i++) {
    if (i != 3) { ASSERT_EQ(HeightmapData::surface[i].topColor, 0u) << i; }
  }
  try {
    repaint_land(sqbind::SqObject(), vm);
    FAIL();
  } catch (const SquirrelError& e) {
    EXPECT_STREQ(e.msg, "null function in repaint_land()");
  }
}

TEST_F(HmapMaskScript, RecolorByHeight) {
  eval("::ramp <- ColorRamp(function(t) { return [t, 0, 1 - t, 1] })");
  // Heights run from 0 to 3, so column 0 takes the ramp's first entry, blue, and column 3 its
  // last, red.
  for (int i = 0; i < MASK_CELLS; i++) HeightmapData::hmap[i] = float(cell_x(i) & 3);
  // A non-zero top colour makes it visible that recolouring clears it.
  HeightmapData::surface[0].topColor = 0xFFFFFFFFu;
  eval("recolor_by_height(ramp, null)");
  EXPECT_EQ(HeightmapData::surface[0].color, 0xFF0000FFu);
  EXPECT_EQ(HeightmapData::surface[3].color, 0xFFFF0000u);
  EXPECT_EQ(HeightmapData::surface[0].topColor, 0u);
  // A flat source takes the first entry everywhere instead of reading past the ramp.
  eval("recolor_by_height(ramp, HmapMask(5))");
  for (int i = 0; i < MASK_CELLS; i += 331) ASSERT_EQ(HeightmapData::surface[i].color, 0xFF0000FFu) << i;
}

TEST_F(HmapMaskScript, RecolorLand4) {
  struct Case {
    uint32_t before, after;
  };
  // c0 red, c1 green, c2 blue, c3 half grey with alpha 0.5 (given as floats).
  const Case cases[] = {
      {0xFFFF0000u, 0xBFBF4040u},  // opaque red: the mean of c0 and c3
      {0x0000FF00u, 0xFF00FF00u},  // pure green, clear: c1
      {0x00000000u, 0xFFFFFFFFu},  // all channels 0
  };
  for (const Case& c : cases) {
    HeightmapData::surface[0].color = c.before;
    HeightmapData::surface[0].topColor = 7;
    // A colour may be a packed integer, an array of floats or a single float that stands for all
    // four channels.
    eval("recolor_land4(0xFFFF0000, 0xFF00FF00, [0, 0, 1, 1], 0.5)");
    EXPECT_EQ(HeightmapData::surface[0].color, c.after) << std::hex << c.before;
    EXPECT_EQ(HeightmapData::surface[0].topColor, 0u);
  }
}

}  // namespace
