#include "hmRenderTexels.h"

#include <gtest/gtest.h>

#include "hmRenderCells.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr ptrdiff_t PADDING = 12;  // a lock's pitch may exceed the row

struct Texels {
  ptrdiff_t pitch;
  std::vector<uint8_t> bytes;

  explicit Texels(int texelSize) : pitch(HMAP_SIZE * texelSize + PADDING), bytes(pitch * HMAP_SIZE, 0xCD) {}
  template <typename T>
  T at(int x, int z) const {
    T t;
    std::memcpy(&t, bytes.data() + pitch * z + sizeof(T) * x, sizeof(T));
    return t;
  }
  bool paddingUntouched() const {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (ptrdiff_t i = pitch - PADDING; i < pitch; i++)
        if (bytes[pitch * z + i] != 0xCD) return false;
    return true;
  }
};


TEST(HmRenderTexels, HeightsAsHalfPairs) {
  HmCells cells;
  struct Case {
    int x, z;
    float land;
    int depth;
    uint16_t r, g;
  } cases[] = {
      {0, 0, 0.0f, 0, 0x0000, 0x0000},
      {3, 0, 1.0f, 4096, 0x3C00, 0x3E00},             // water adds its depth
      {511, 7, 1.0f, -8192, 0x3C00, 0x4000},          // lava adds its magnitude
      {5, 511, 1.0f + 1.0f / 2048, 0, 0x3C00, 0x3C00},  // ties to even
      {9, 9, 1.0e6f, 0, 0x7BFF, 0x7BFF},              // saturated, never a NaN
      {10, 9, -70000.0f, 0, 0xFBFF, 0xFBFF},
  };
  for (const Case& c : cases) {
    cells.es->hmap[hmap_index(c.x, c.z)] = c.land;
    cells.water(c.x, c.z).setDepth(c.depth);
  }
  Texels t(4);
  fill_hmap_texels(t.bytes.data(), t.pitch, cells.es->hmap, cells.es->water);
  for (const Case& c : cases) {
    uint32_t texel = t.at<uint32_t>(c.x, c.z);
    EXPECT_EQ(texel & 0xFFFF, c.r) << c.x << "," << c.z;
    EXPECT_EQ(texel >> 16, c.g) << c.x << "," << c.z;
  }
  EXPECT_TRUE(t.paddingUntouched());
}

TEST(HmRenderTexels, SurfaceColoursAndFlows) {
  HmCells cells;
  HeightmapData::Surface& s = cells.es->surface[hmap_index(7, 300)];
  s.color = 0xFF808080;
  s.topColor = 0x80123456;
  cells.es->surface[hmap_index(511, 511)].color = 0x00FFFFFF;
  HeightmapData::Water& w = cells.water(200, 1);
  w.flowX = 8192, w.flowZ = -4096;

  Texels colr(2), topc(4), vel(4);
  fill_colr_texels(colr.bytes.data(), colr.pitch, cells.es->surface);
  fill_topc_texels(topc.bytes.data(), topc.pitch, cells.es->surface);
  fill_water_vel_texels(vel.bytes.data(), vel.pitch, cells.es->water);
  EXPECT_EQ(colr.at<uint16_t>(7, 300), 0x8410);
  EXPECT_EQ(colr.at<uint16_t>(511, 511), 0xFFFF);
  EXPECT_EQ(colr.at<uint16_t>(8, 300), 0x0000);
  EXPECT_EQ(topc.at<uint32_t>(7, 300), 0x80123456u);
  EXPECT_EQ(vel.at<uint32_t>(200, 1), 0xB8003C00u);  // (1, -0.5)
  EXPECT_EQ(vel.at<uint32_t>(201, 1), 0u);
  EXPECT_TRUE(colr.paddingUntouched() && topc.paddingUntouched() && vel.paddingUntouched());
}

// Every level of a mipmapped map, each with a padded pitch.
struct Levels {
  std::vector<std::vector<uint8_t>> bytes;
  MapLevels m;

  explicit Levels(int texelSize) {
    for (int level = 0; level < HMR_TEX_LEVELS; level++) {
      m.pitch[level] = (HMAP_SIZE >> level) * texelSize + PADDING;
      bytes.emplace_back(size_t(m.pitch[level] * (HMAP_SIZE >> level)), 0xCD);
      m.bits[level] = bytes.back().data();
    }
  }
  template <typename T>
  T at(int level, int x, int z) const {
    T t;
    std::memcpy(&t, m.bits[level] + m.pitch[level] * z + sizeof(T) * x, sizeof(T));
    return t;
  }
};

// Each texel of a smaller level is the mean of the four above it, down to the
// single texel of the last level: land rising by one a cell across the map,
// a checker of black and white, one opaque overlay cell in a clear map; water
// and lava both stand on their floor.
TEST(HmRenderTexels, EveryMipLevelIsTheMeanOfTheOneBefore) {
  HmCells cells;
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      int i = hmap_index(x, z);
      cells.es->hmap[i] = float(x);
      cells.es->surface[i].color = (x + z) % 2 ? 0xFFFFFFFF : 0xFF000000;
      cells.es->surface[i].topColor = 0;
    }
  cells.es->surface[hmap_index(4, 6)].topColor = 0xFF000000;
  cells.water(6, 0).setDepth(16384);  // 2 deep: the surface over 6..7 means 7
  cells.water(10, 0).setDepth(-16384);  // lava 2 deep: over 10..11 it means 11
  Levels hmap(4), colr(2), topc(4);
  fill_hmap_mips(hmap.m, cells.es->hmap, cells.es->water);
  fill_colr_mips(colr.m, cells.es->surface);
  fill_topc_mips(topc.m, cells.es->surface);
  struct Case {
    int level, x;
    uint16_t land, surface;
  } cases[] = {
      {1, 3, 0x4680, 0x4700},  // 6.5 and 7
      {1, 5, 0x4940, 0x4980},  // 10.5 and 11
      {2, 5, 0x4D60, 0x4D60},  // 21.5
      {9, 0, 0x5BFC, 0x5BFC},  // 255.5
  };
  for (const Case& c : cases) {
    uint32_t texel = hmap.at<uint32_t>(c.level, c.x, 0);
    EXPECT_EQ(texel & 0xFFFF, c.land) << "level " << c.level;
    EXPECT_EQ(texel >> 16, c.surface) << "level " << c.level;
  }
  for (int level : {1, 4, 9}) EXPECT_EQ(colr.at<uint16_t>(level, 0, 0), 0x8410) << level;  // grey 128
  EXPECT_EQ(topc.at<uint32_t>(1, 2, 3), 0x40000000u);  // alpha 63.75
  EXPECT_EQ(topc.at<uint32_t>(2, 1, 1), 0x10000000u);  // 15.9
  EXPECT_EQ(topc.at<uint32_t>(1, 2, 2), 0u);
  for (const Levels* l : {&hmap, &colr, &topc})
    for (int level = 1; level < HMR_TEX_LEVELS; level++) EXPECT_EQ(l->bytes[level].back(), 0xCD) << level;
}

// A colour level's texel rounds each channel's mean to the nearest, a half up:
// means ending in .25, .5 and .75 in every channel, one 2 x 2 block of the top
// level per case. The 5-6-5 map rounds before it drops the low bits.
TEST(HmRenderTexels, MipColoursRoundEachChannelsMean) {
  struct Case {
    uint32_t c[4];
    uint32_t mean;
  } cases[] = {
      {{0x01010101, 0x00010101, 0x00000101, 0x00000001}, 0x00010101},  // .25 .5 .75 1
      {{0x01010101, 0x01010100, 0x01010000, 0x01000000}, 0x01010100},  // 1 .75 .5 .25
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFEFDFCFF}, 0xFFFFFEFF},  // 254.75 254.5 254.25 255
      {{0x80402010, 0x81412111, 0x80402010, 0x80402010}, 0x80402010},  // .25 in all four
      {{0xFF070707, 0xFF070707, 0xFF070707, 0xFF080808}, 0xFF070707},  // 7.25: 7 keeps 5-6-5 (0, 1, 0)
  };
  HmCells cells;
  for (int i = 0; i < int(std::size(cases)); i++)
    for (int k = 0; k < 4; k++) {
      HeightmapData::Surface& s = cells.es->surface[hmap_index(2 * i + (k & 1), k >> 1)];
      s.color = s.topColor = cases[i].c[k];
    }
  Levels colr(2), topc(4);
  fill_colr_mips(colr.m, cells.es->surface);
  fill_topc_mips(topc.m, cells.es->surface);
  for (int i = 0; i < int(std::size(cases)); i++) {
    EXPECT_EQ(topc.at<uint32_t>(1, i, 0), cases[i].mean) << "case " << i;
    EXPECT_EQ(colr.at<uint16_t>(1, i, 0), color_to_565(cases[i].mean)) << "case " << i;
  }
  // The next level rounds the means of the first two cases and two clear texels.
  EXPECT_EQ(topc.at<uint32_t>(2, 0, 0), 0x00010100u);  // .25 .5 .5 .25
}

TEST(HmRenderTexels, Colour565TakesTheTopBitsOfEachChannel) {
  struct Case {
    uint32_t c;
    uint16_t want;
  } cases[] = {{0xFFFF0000, 0xF800}, {0x0000FF00, 0x07E0}, {0x000000FF, 0x001F}, {0xFF070307, 0x0000}, {0xFF080408, 0x0821}};
  for (const Case& c : cases) EXPECT_EQ(color_to_565(c.c), c.want) << std::hex << c.c;
}

}  // namespace
