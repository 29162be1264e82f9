// The building atlas on the CPU: packing and growth, colour and alpha files,
// borders, average colours, mip reduction and the name sorts.
#include <gtest/gtest.h>

#include "buildingAtlas.h"

using namespace HeightmapRenderer;

namespace {

BuildingTexture texture(int w, int h, const char* name = "t") {
  BuildingTexture t;
  t.width = w, t.height = h;
  t.name = name;
  return t;
}

// A texture whose pixel (x, y) is 0xFF0000yyxx-like: unique per pixel for sides up to 256.
BuildingTexture numbered(int w, int h) {
  BuildingTexture t = texture(w, h);
  t.pixels.resize(w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) t.pixels[y * w + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
  return t;
}

uint32_t numbered_at(int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); }

}  // namespace

TEST(BuildingAtlasPacking, ThreeTexturesGoFirstFitAfterTheAreaSort) {
  DynArray<BuildingTexture> ts;
  ts.push(texture(64, 64, "a"));
  ts.push(texture(64, 64, "b"));
  ts.push(texture(128, 128, "c"));
  sort_textures_by_area(ts);
  int w = 0, h = 0;
  ASSERT_TRUE(pack_growing(ts, w, h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  const struct {
    const char* name;
    int x, y;
  } want[] = {{"c", 0, 0}, {"a", 160, 0}, {"b", 160, 96}};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(ts[i].name.ptr(), want[i].name);
    EXPECT_EQ(ts[i].atlasX, want[i].x) << i;
    EXPECT_EQ(ts[i].atlasY, want[i].y) << i;
    ts[i].pixels.resize(ts[i].width * ts[i].height);
    for (uint32_t& p : ts[i].pixels) p = 0;
  }
  DynArray<uint32_t> image;
  image.resize(w * h);
  build_atlas_image(ts, image.data, w);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ts[i].atlasX, want[i].x + 16) << i;
    EXPECT_EQ(ts[i].atlasY, want[i].y + 16) << i;
    EXPECT_TRUE(ts[i].pixels.empty());
  }
}

TEST(BuildingAtlasPacking, GrowsWidthWhenNarrowerElseHeight) {
  const struct {
    int w, h;          // one texture
    int atlasW, atlasH;
    bool fits;
  } cases[] = {
      {224, 224, 256, 256, true},    // cell 256: exactly fits
      {225, 224, 512, 512, true},    // one pixel too wide: the height grows first, then the width
      {224, 400, 256, 512, true},    // too tall: the height doubles
      {300, 300, 512, 512, true},    // then the width
      {480, 600, 512, 1024, true},   // then the height again
      {4064, 4064, 4096, 4096, true},
      {4080, 4080, 0, 0, false},     // cell 4112
      {10, 4065, 0, 0, false},
  };
  for (const auto& c : cases) {
    DynArray<BuildingTexture> ts;
    ts.push(texture(c.w, c.h));
    int w = 0, h = 0;
    EXPECT_EQ(pack_growing(ts, w, h), c.fits) << c.w << "x" << c.h;
    if (c.fits) {
      EXPECT_EQ(w, c.atlasW) << c.w << "x" << c.h;
      EXPECT_EQ(h, c.atlasH) << c.w << "x" << c.h;
    }
  }
  DynArray<BuildingTexture> none;
  int w = 0, h = 0;
  EXPECT_TRUE(pack_growing(none, w, h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
}

TEST(BuildingAtlasPacking, CellsNeverOverlap) {
  DynArray<BuildingTexture> ts;
  const int sides[][2] = {{128, 64}, {64, 128}, {32, 32}, {100, 20}, {16, 200}, {64, 64}, {48, 48}, {200, 16}};
  for (auto& s : sides) ts.push(texture(s[0], s[1]));
  sort_textures_by_area(ts);
  int w = 0, h = 0;
  ASSERT_TRUE(pack_growing(ts, w, h));
  for (int i = 0; i < ts.size(); i++) {
    const BuildingTexture& a = ts[i];
    EXPECT_LE(a.atlasX + a.width + 32, w);
    EXPECT_LE(a.atlasY + a.height + 32, h);
    for (int j = 0; j < i; j++) {
      const BuildingTexture& b = ts[j];
      bool apart = a.atlasX >= b.atlasX + b.width + 32 || b.atlasX >= a.atlasX + a.width + 32 ||
                   a.atlasY >= b.atlasY + b.height + 32 || b.atlasY >= a.atlasY + a.height + 32;
      EXPECT_TRUE(apart) << i << " " << j;
    }
  }
}

TEST(BuildingAtlasFiles, ColourAndAlphaFilesMergeInEitherOrder) {
  const uint32_t colour[2] = {0x11223344u, 0xAA556677u};
  const uint32_t grey[2] = {0xFF0A141Eu, 0x00FFFFFEu};  // means 20 and 254 (rounded down)
  for (bool alphaFirst : {false, true}) {
    BuildingTexture t = texture(2, 1);
    t.pixels.resize(2);
    t.pixels[0] = t.pixels[1] = 0;
    if (alphaFirst) merge_alpha_file(t, grey), merge_colour_file(t, colour);
    else merge_colour_file(t, colour), merge_alpha_file(t, grey);
    EXPECT_EQ(t.pixels[0], 0x14223344u) << alphaFirst;
    EXPECT_EQ(t.pixels[1], 0xFE556677u) << alphaFirst;
  }
  BuildingTexture onlyGrey = texture(2, 1), onlyColour = texture(2, 1);
  onlyGrey.pixels.resize(2), onlyColour.pixels.resize(2);
  for (int i = 0; i < 2; i++) onlyGrey.pixels[i] = onlyColour.pixels[i] = 0;
  merge_alpha_file(onlyGrey, grey);
  merge_colour_file(onlyColour, colour);
  EXPECT_EQ(onlyGrey.pixels[0], 0x14000000u);
  EXPECT_EQ(onlyGrey.pixels[1], 0xFE000000u);
  EXPECT_EQ(onlyColour.pixels[0], 0x00223344u);
  EXPECT_EQ(onlyColour.pixels[1], 0x00556677u);
}

TEST(BuildingAtlasImage, FifteenPixelsGetNoBorderSixteenTheWrappedOne) {
  const int W = 64;
  for (int side : {15, 16}) {
    DynArray<BuildingTexture> ts;
    ts.push(numbered(side, side));
    DynArray<uint32_t> image;
    image.resize(W * W);
    for (uint32_t& p : image) p = 0;
    build_atlas_image(ts, image.data, W);
    auto at = [&](int x, int y) { return image[y * W + x]; };
    // The texture itself at (16, 16), rows in pixel-array order.
    EXPECT_EQ(at(16, 16), numbered_at(0, 0));
    EXPECT_EQ(at(16 + side - 1, 16 + side - 1), numbered_at(side - 1, side - 1));
    if (side == 15) {
      for (int i = 0; i < W * W; i++) {
        int x = i % W, y = i / W;
        bool inside = x >= 16 && x < 31 && y >= 16 && y < 31;
        if (!inside) { ASSERT_EQ(image[i], 0u) << x << "," << y; }
      }
      continue;
    }
    const struct {
      int x, y;        // atlas pixel
      int tx, ty;      // texture pixel it holds
    } border[] = {
        {15, 16, 15, 0},   // left: the last column
        {0, 20, 0, 4},     // 16 to the left: column 0 again (16 wide)
        {32, 16, 0, 0},    // right: the first column
        {47, 17, 15, 1},
        {16, 15, 0, 15},   // above: the last row
        {16, 0, 0, 0},
        {20, 32, 4, 0},    // below: the first row
        {20, 47, 4, 15},
        {15, 15, 15, 15},  // corners from the diagonally opposite corner
        {32, 15, 0, 15},
        {15, 32, 15, 0},
        {32, 32, 0, 0},
        {0, 0, 0, 0},
        {47, 47, 15, 15},
    };
    for (const auto& b : border) EXPECT_EQ(at(b.x, b.y), numbered_at(b.tx, b.ty)) << b.x << "," << b.y;
    EXPECT_EQ(at(48, 20), 0u);
    EXPECT_EQ(at(20, 48), 0u);
  }
}

TEST(BuildingAtlasImage, AverageColourIsTheRoundedMean) {
  const uint32_t px[4] = {0x00000000u, 0xFF0000FFu, 0x01020304u, 0x00FF0001u};
  // alpha (0 + 255 + 1 + 0) / 4 = 64, red (0 + 0 + 2 + 255) / 4 = 64.25, green 0.75, blue 65
  EXPECT_EQ(average_colour(px, 4).u, 0x40400141u);
  const uint32_t one = 0x80FF7F01u;
  EXPECT_EQ(average_colour(&one, 1).u, one);
}

TEST(BuildingAtlasImage, MipTexelIsTheRoundedMeanOfItsFour) {
  // 4 x 2 image: two output texels, each channel checked for rounding up and down.
  const uint32_t src[8] = {0x00000001u, 0x01010101u, 0xFF000000u, 0xFF000000u,
                           0x02020202u, 0x00000001u, 0xFF000000u, 0xFE000003u};
  uint32_t dst[2] = {0, 0};
  reduce_atlas_level(src, 4, 2, dst);
  // channel sums 3 (3 + 2) >> 2 = 1 for blue; 3 -> 1 for the others
  EXPECT_EQ(dst[0], 0x01010101u);
  // alpha (255 * 3 + 254 + 2) >> 2 = 255, blue (3 + 2) >> 2 = 1
  EXPECT_EQ(dst[1], 0xFF000001u);
  const uint32_t twos[4] = {0x02u, 0x02u, 0x00u, 0x00u};  // sum 4: exactly 1
  const uint32_t sixes[4] = {0x02u, 0x02u, 0x02u, 0x00u};  // sum 6: 1.5 rounds up to 2
  reduce_atlas_level(twos, 2, 2, dst);
  EXPECT_EQ(dst[0], 0x01u);
  reduce_atlas_level(sixes, 2, 2, dst);
  EXPECT_EQ(dst[0], 0x02u);
}

TEST(BuildingAtlasNames, SortIgnoresCaseAndKeepsEqualNamesInOrder) {
  DynArray<BuildingTexture> ts;
  const char* names[] = {"roof", "B", "a", "Roof", "wall"};
  for (int i = 0; i < 5; i++) {
    ts.push(texture(1, 1, names[i]));
    ts.back().atlasX = i;
  }
  sort_textures_by_name(ts);
  const char* sorted[] = {"a", "B", "roof", "Roof", "wall"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(ts[i].name.ptr(), sorted[i]);
  EXPECT_EQ(ts[2].atlasX, 0);
  EXPECT_EQ(ts[3].atlasX, 3);
}
