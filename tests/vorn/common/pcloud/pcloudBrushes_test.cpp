#include <physfs.h>

#include <filesystem>
#include <fstream>

#include "d3d_render.h"
#include "dx9_fixture.h"
#include "fileNotify.h"
#include "imageFiles.h"
#include "misc/qy_messages.h"
#include "pcloud_fixtures.h"

namespace {

// Green of brush k at column x of file row y (the top row is row 0); red and
// blue carry other values the atlas must not take.
uint8_t green(int k, int x, int y) { return uint8_t(k * 40 + (x ^ y) * 3); }

void write_brush(const std::string& name, int k, int w, int h) {
  std::vector<uint8_t> rgba(size_t(w * h * 4));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &rgba[size_t((y * w + x) * 4)];
      p[0] = 200, p[1] = green(k, x, y), p[2] = 7, p[3] = 255;
    }
  ASSERT_TRUE(write_png(("brushes/" + name).c_str(), w, h, 4, rgba.data(), w * 4));
}

class BrushAtlas : public Dx9Test {
 protected:
  void SetUp() override {
    Dx9Test::SetUp();
    std::filesystem::remove_all(scratch_dir() + "brushes");
    std::filesystem::create_directories(scratch_dir() + "brushes");
    PHYSFS_setWriteDir(scratch_dir().c_str());
    rebuild_calls.clear();
    set_error_message(nullptr);
  }
  void TearDown() override {
    free_all_pclouds();
    if (brush_tex) release_texture(brush_tex);
    brush_tex = nullptr;
    brush_names.clear();
    brush_tex_cells = 1;
    changed_files.clear();
    Dx9Test::TearDown();
  }
  // The bytes last written into one level, read through its lock.
  std::vector<uint8_t> level(int l, int w, int h) {
    int pitch = 0;
    auto* p = static_cast<const uint8_t*>(lock_texture(brush_tex, pitch, l));
    std::vector<uint8_t> out;
    if (!p) return out;
    for (int y = 0; y < h; y++) out.insert(out.end(), p + y * pitch, p + y * pitch + w);
    unlock_texture(brush_tex, l);
    return out;
  }
};

TEST_F(BrushAtlas, FiveBrushesFillEightCellsOnThreeLevels) {
  const char* files[] = {"stone.png", "Moss.png", "bark.png", "zeta.png", "a.png"};
  for (int k = 0; k < 5; k++) write_brush(files[k], k, 32, 32);
  write_brush(".png", 9, 32, 32);  // no name: not a brush
  std::ofstream(scratch_dir() + "brushes/notes.txt") << "x";
  init_brush_texture();
  ASSERT_EQ(brush_names.size(), 5);
  const char* sorted[] = {"a", "bark", "Moss", "stone", "zeta"};
  const int fileOf[] = {4, 2, 1, 0, 3};  // the writer's k of each sorted name
  for (int i = 0; i < 5; i++) EXPECT_STREQ(brush_names[i], sorted[i]);
  EXPECT_EQ(brush_tex_cells, 8);
  ASSERT_NE(brush_tex, nullptr);
  EXPECT_EQ(brush_tex->width, 256);
  EXPECT_EQ(brush_tex->height, 32);
  EXPECT_EQ(brush_tex->levels, 3);
  EXPECT_EQ(brush_tex->format, D3DFMT_L8);
  EXPECT_NE(test_log().find("packing 5 pcloud brushes to 256x32 texture"), std::string::npos);
  EXPECT_EQ(find_pcloud_brush("MOSS", -1), 2);
  EXPECT_EQ(find_pcloud_brush("fern", -1), -1);

  // Level 0: the green bytes, rows bottom-up as the images are delivered.
  std::vector<uint8_t> l0 = level(0, 256, 32);
  ASSERT_EQ(l0.size(), 256u * 32);
  for (int r = 0; r < 32; r++)
    for (int x = 0; x < 256; x++) {
      int cell = x / 32;
      uint8_t expect = cell < 5 ? green(fileOf[cell], x % 32, 31 - r) : 255;
      ASSERT_EQ(l0[size_t(r * 256 + x)], expect) << r << "," << x;
    }
  // Each smaller level: (a + b + c + d + 2) >> 2 of the one above.
  std::vector<uint8_t> above = l0;
  for (int l = 1, w = 128, h = 16; l < 3; l++, w /= 2, h /= 2) {
    std::vector<uint8_t> got = level(l, w, h);
    ASSERT_EQ(got.size(), size_t(w * h)) << l;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint8_t* s = &above[size_t(2 * y * 2 * w + 2 * x)];
        ASSERT_EQ(got[size_t(y * w + x)], (s[0] + s[1] + s[2 * w] + s[2 * w + 1] + 2) >> 2) << l << ":" << x << "," << y;
      }
    above = got;
  }
}

TEST_F(BrushAtlas, OneSmallBrushIsOneCellOnOneLevel) {
  // The first image listed is the size reference; the other is dropped.
  write_brush("stone.png", 1, 8, 8);
  write_brush("odd.png", 2, 16, 16);
  init_brush_texture();
  EXPECT_EQ(brush_tex_cells, 1);
  ASSERT_EQ(brush_names.size(), 1);
  bool small = strcmp(brush_names[0], "stone") == 0;
  EXPECT_EQ(brush_tex->levels, small ? 1 : 2);
  EXPECT_NE(test_log().find(small ? "skipping brush texture odd because of size mismatch (16x16, need 8x8)"
                                  : "skipping brush texture stone because of size mismatch (8x8, need 16x16)"),
            std::string::npos);
}

TEST_F(BrushAtlas, StartUpFailuresAreFatal) {
  EXPECT_DEATH(init_brush_texture(), "no brush textures");
  write_brush("wide.png", 1, 16, 8);
  EXPECT_DEATH(init_brush_texture(), "brush texture size must be power of 2, got 16x8");
}

// A splat is widened so that the texels the cut keeps (green of at least 128)
// cover the disc's share of its square: pi / 4. A brush that keeps very
// little of its square is widened at most twofold.
TEST_F(BrushAtlas, SplatsAreWidenedUntilTheirCutCoversADisc) {
  struct Row {
    const char* file;
    int keptTexels;     // of 256, the first in file order
    uint8_t kept, cut;  // their green and the others'
    float scale;
  } rows[] = {
      {"a_full.png", 256, 255, 255, 0.8862269f},   // sqrt(pi / 4)
      {"b_half.png", 128, 128, 127, 1.2533141f},   // sqrt(pi / 2)
      {"c_fifth.png", 51, 255, 0, 1.9855455f},     // just short of twofold
      {"d_speck.png", 1, 255, 0, 2.0f},            // 14 times without the limit
      {"e_none.png", 0, 0, 0, 2.0f},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    for (int i = 0; i < 16 * 16; i++) rgba[size_t(i * 4 + 1)] = i < r.keptTexels ? r.kept : r.cut;
    ASSERT_TRUE(write_png((std::string("brushes/") + r.file).c_str(), 16, 16, 4, rgba.data(), 16 * 4));
  }
  init_brush_texture();
  ASSERT_EQ(brush_tex_cells, 8);
  for (int k = 0; k < 5; k++) EXPECT_NEAR(brush_splat_scale[k], rows[k].scale, 1e-4f) << rows[k].file;
  EXPECT_EQ(brush_splat_scale[5], 1.0f) << "a cell without a brush";
}

// A removed brush maps to "stone"; a failed reload keeps everything.
TEST_F(BrushAtlas, ReloadRemapsBrushBytes) {
  for (const char* f : {"bark.png", "moss.png", "stone.png"}) write_brush(f, 1, 16, 16);
  init_brush_texture();
  PointCloud src;
  src.addChannel(CH_brsh, 1);
  src.updateCommonChannelOffsets();
  src.numPoints = 3;
  src.data.resize(3);
  src.data[0] = 0, src.data[1] = 1, src.data[2] = 2;  // bark, moss, stone
  PointCloud* c = set_pcloud("brushy", &src);

  std::filesystem::remove(scratch_dir() + "brushes/bark.png");
  write_brush("ash.png", 1, 16, 16);
  reload_pcloud_brushes(true);
  ASSERT_EQ(brush_names.size(), 3);  // ash, moss, stone
  EXPECT_EQ(c->data[0], 2);          // bark is gone: stone
  EXPECT_EQ(c->data[1], 1);
  EXPECT_EQ(c->data[2], 2);
  EXPECT_EQ(rebuild_calls, std::vector<PointCloud*>{nullptr});

  Texture* before = brush_tex;
  std::ofstream(scratch_dir() + "brushes/moss.png", std::ios::binary) << "half a png";
  reload_pcloud_brushes(true);
  EXPECT_EQ(brush_tex, before);
  EXPECT_EQ(brush_names.size(), 3);
  EXPECT_EQ(c->data[1], 1);
  EXPECT_TRUE(has_error_message());
  EXPECT_EQ(rebuild_calls.size(), 1u);

  for (const char* f : {"ash.png", "moss.png", "stone.png"}) std::filesystem::remove(scratch_dir() + "brushes/" + f);
  reload_pcloud_brushes(true);  // would be fatal at start-up
  EXPECT_EQ(brush_names.size(), 3);
  EXPECT_EQ(c->data[1], 1);
}

}  // namespace
