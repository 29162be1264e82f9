// The grid: cell encodings, index wrapping, the write hooks and the reset.
#include <gtest/gtest.h>

#include <cstring>

#include "hmData.h"
#include "terrainBlock.h"
#include "terrainSample.h"

using namespace HeightmapData;

// Only the low nine bits of each coordinate count, with x in index bits 0 to 8 and z in bits 9 to
// 17. So (-513, -513) becomes (511, 511), which is 511 << 9 | 511 = 0x3FFFF, the last cell.
TEST(HmapCells, IndexWraps) {
  struct Case {
    int x, z, index;
  } cases[] = {{0, 0, 0}, {512, 0, 0}, {0, -1, 511 << 9}, {-1, 512, 511}, {3, 2, (2 << 9) | 3}, {-513, -513, 0x3FFFF}};
  for (const Case& c : cases) EXPECT_EQ(hmap_index(c.x, c.z), c.index) << c.x << "," << c.z;
}

// Foam sits in the top byte and depth in the low 24 bits as a signed count of 1/8192. A carry out
// of the depth must not reach the foam: 0xFFFFFF plus 1 becomes 0x000000 while 0xAB stays.
TEST(HmapCells, DepthWordKeepsFoamAndSignExtends) {
  struct Case {
    uint32_t word;
    int add;
    int depthBefore, depthAfter;
    uint32_t wordAfter;
  } cases[] = {
      {0xAB'FFFFFFu, 1, -1, 0, 0xAB'000000u},          // lava 1/8192 deep plus 1 is dry
      {0x00'002000u, 0, 8192, 8192, 0x00'002000u},      // 1.0
      {0x7F'7FFFFFu, 1, DEPTH_LIMIT, DEPTH_LIMIT, 0x7F'7FFFFFu},   // saturates, never lava
      {0x01'800001u, -1, -DEPTH_LIMIT, -DEPTH_LIMIT, 0x01'800001u},  // saturates, never water
      {0x10'000005u, -10, 5, -5, 0x10'FFFFFBu},
  };
  for (const Case& c : cases) {
    Water w{c.word, 0, 0};
    EXPECT_EQ(w.depth(), c.depthBefore) << std::hex << c.word;
    w.addDepth(c.add);
    EXPECT_EQ(w.depth(), c.depthAfter) << std::hex << c.word;
    EXPECT_EQ(w.word, c.wordAfter) << std::hex << c.word;
  }
  Water w{0x55'000000u, 0, 0};
  // The argument is wider than 32 bits, and cutting it to 32 would give 0. The limit has to be
  // applied to the full value, which yields 0x7FFFFF beneath the untouched foam 0x55.
  w.setDepth(int64_t(1) << 40);
  EXPECT_EQ(w.word, 0x55'7FFFFFu);
  EXPECT_EQ((Water{0x2000u, 0, 0}.depthf()), 1.0f);
}

// Flow is stored in 1/8192 steps and ties go to the even neighbour: 1.5 and 2.5 steps both become
// 2. A flow of 5.0 would be 40960 steps, past int16_t, so it stops at 32767 instead of changing
// sign.
TEST(HmapCells, FlowSettersRoundToEvenAndClamp) {
  struct Case {
    float v;
    int16_t fixed;
  } cases[] = {{0.5f / 8192, 0},      {1.5f / 8192, 2},   {2.5f / 8192, 2},  {-2.5f / 8192, -2},
               {1.0f, 8192},          {5.0f, 32767},      {-5.0f, -32768},   {32767.0f / 8192, 32767},
               {-32768.0f / 8192, -32768}, {1e30f, 32767}, {-1e30f, -32768}};
  for (const Case& c : cases) {
    Water w{};
    w.setFlowX(c.v);
    EXPECT_EQ(w.flowX, c.fixed) << c.v;
  }
  Water w{};
  w.setFlowZ(-5.0f);
  EXPECT_EQ(w.flowZ, -32768);
  w.setFlowZ(2.5f / 8192);
  EXPECT_EQ(w.flowZ, 2);
}

TEST(HmapCells, BuildingCellBits) {
  BuildingCell c;
  c.orientation = 5;
  c.tile = 0x7F;
  c.topTexture = 3;
  c.sideTexture = 0x41;
  c.upper = 1;
  EXPECT_EQ(c.raw, 5u | 0x7Fu << 3 | 3u << 10 | 0x41u << 17 | 1u << 24);
  HeightmapData::Surface s;
  // Bit 24 of the cell is also the lowest mark bit of the surface word. 0x0B already has it set,
  // so the OR leaves the marks at 0x0B, and cell() gives back the low 24 bits alone.
  s.building = 0x0B000000u | c.raw;
  EXPECT_TRUE(s.hasBuilding());
  EXPECT_EQ(s.marks(), 0x0Bu);
  EXPECT_EQ(s.cell(), c.raw & 0xFFFFFF);
}

class HmapHooks : public ::testing::Test {
 protected:
  TerrainBlock block;
};

TEST_F(HmapHooks, ResetClearsEveryLayer) {
  // The non-zero fill makes a layer that reset() skips show up in the checks below.
  memset(static_cast<void*>(block.block.get()), 0x5A, sizeof(EarthseaData));
  reset();
  // Both sides of the first row's end and the last cell are sampled, so a clear that stops a row
  // or a cell short is caught.
  for (int i : {0, 1, 511, 512, HMAP_CELLS - 1}) {
    EXPECT_EQ(hmap[i], 0.0f);
    EXPECT_EQ(target_hmap[i], 0.0f);
    EXPECT_EQ(surface[i].color, 0xFF808080u);
    EXPECT_EQ(surface[i].topColor, 0u);
    EXPECT_EQ(surface[i].building, 0u);
    EXPECT_EQ(water_cell(i).word, 0u);
    EXPECT_EQ(water_cell(i).flowX, 0);
    EXPECT_EQ(water_cell(i).flowZ, 0);
  }
}

TEST_F(HmapHooks, HeightWritersWrapAndClearTheOverlay) {
  struct Case {
    const char* name;
    std::function<void(int, int, float)>& hook;
    bool land, target;
  } cases[] = {{"apply_height", apply_height, true, false},
               {"apply_target_height", apply_target_height, false, true},
               {"apply_both_heights", apply_both_heights, true, true}};
  for (const Case& c : cases) {
    reset();
    int i = hmap_index(511, 0);
    surface[i].topColor = 0x80FFFFFFu;
    surface[hmap_index(0, 0)].topColor = 0x80FFFFFFu;
    // (-1, 512) wraps to (511, 0), the cell in i. Cell (0, 0) beside it keeps its overlay, so the
    // clearing is limited to the cell written.
    c.hook(-1, 512, 7.5f);
    EXPECT_EQ(hmap[i], c.land ? 7.5f : 0.0f) << c.name;
    EXPECT_EQ(target_hmap[i], c.target ? 7.5f : 0.0f) << c.name;
    EXPECT_EQ(surface[i].topColor, 0u) << c.name;
    EXPECT_EQ(surface[hmap_index(0, 0)].topColor, 0x80FFFFFFu) << c.name;
  }
}

TEST_F(HmapHooks, CellWriterNeedsATileAndAddsOnlyTheHouseMark) {
  int i = hmap_index(3, 4);
  surface[i].building = 0x0B123456u;
  // Bits 3 to 9 hold the tile and are zero here, so the whole write is dropped although other bits
  // are set.
  apply_cell(3, 4, BuildingCell(0xFF000007u | 0x55u << 10));  // no tile bits
  EXPECT_EQ(surface[i].building, 0x0B123456u);
  // (515, -508) wraps to (3, 4). The low 24 bits are replaced, while the 0xFF above them is
  // ignored: the old marks 0x0B just gain 0x04 and become 0x0F.
  apply_cell(515, -508, BuildingCell(0xFF000000u | 2u << 3 | 6u));
  EXPECT_EQ(surface[i].building, 0x0F000000u | 2u << 3 | 6u);
}

TEST_F(HmapHooks, BilinearSamplesWrap) {
  for (int x = 0; x < 512; x++) hmap[hmap_index(x, 0)] = hmap[hmap_index(x, 1)] = float(x);
  water_cell(hmap_index(7, 9)).setDepth(-8192);
  EXPECT_EQ(get_land_height(12, 0), 12.0f);
  // Halfway between column 511 and column 0 the ramp gives (511 + 0) / 2 = 255.5. Rows 0 and 1 are
  // equal, so a fractional z changes nothing.
  EXPECT_EQ(get_land_height(511.5f, 0), 255.5f);
  EXPECT_EQ(get_land_height(-0.5f, 0.5f), 255.5f);
  EXPECT_EQ(get_water_depth(7, 9), -1.0f);
  EXPECT_EQ(get_water_depth(7.5f, 9), -0.5f);
}
