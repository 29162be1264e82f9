/*
 * Checks the texture cache from DDS file to device: sharing by name, reference counts, reloading,
 * and the texels that arrive. Each test writes a generated file to the scratch folder and loads it
 * with get_texture(). A reload changes the cached record in place, so pointers already handed out
 * stay valid and show the new image. The cache, the list of changed files and the error message
 * are global, so the fixture resets them after each test, before the device goes away.
 */
#include "textures.h"

#include <physfs.h>

#include <fstream>

#include "d3d_render.h"
#include "dds_files.h"
#include "dx9_fixture.h"
#include "fileNotify.h"
#include "fontDraw.h"
#include "font_frame.h"
#include "misc/qy_messages.h"

namespace {

void write_dds(const std::string& name, const DdsSpec& s) {
  std::vector<uint8_t> f = make_dds(s);
  std::ofstream(scratch_dir() + name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// Describes a 32-bit image with alpha; the masks are in the order red, green, blue, alpha.
DdsSpec argb(int w, int h) {
  DdsSpec s;
  s.pfFlags = 0x41, s.bits = 32, s.width = w, s.height = h;
  s.masks[0] = 0xff0000, s.masks[1] = 0xff00, s.masks[2] = 0xff, s.masks[3] = 0xff000000;
  return s;
}

class Textures : public Dx9Test {
 protected:
  void TearDown() override {
    free_all_textures();
    changed_files.clear();
    set_error_message(nullptr);
    Dx9Test::TearDown();
  }
};

// The first free only lowers the count from 2 to 1 and the image stays; the second removes the
// cache entry and releases the image.
TEST_F(Textures, SharedByNameIgnoringCase) {
  write_dds("shared.dds", argb(8, 4));
  Texture* a = get_texture("shared.dds", true);
  Texture* b = get_texture("SHARED.dds", true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  ASSERT_EQ(texture_cache.size(), 1);
  EXPECT_EQ(texture_cache[0].refcount, 2);
  EXPECT_EQ(a->width, 8);
  EXPECT_EQ(a->format, D3DFMT_A8R8G8B8);
  EXPECT_NE(test_log().find("loaded DDS texture 'shared.dds'"), std::string::npos);
  free_texture(a);
  EXPECT_EQ(texture_cache.size(), 1);
  EXPECT_TRUE(a->tex);
  free_texture(b);
  EXPECT_EQ(texture_cache.size(), 0);
  EXPECT_FALSE(a->tex);
  free_texture(nullptr);
  free_texture(a);  // unknown now: ignored
}

// Nine levels are declared but five are kept: 256x64, 128x32, 64x16, 32x8 and 16x4. The next would
// be 8x2, less than the 4 rows of a DXT block.
TEST_F(Textures, BlockLevelsUploaded) {
  DdsSpec s;
  s.pfFlags = 0x4, s.fourcc = 0x31545844, s.width = 256, s.height = 64, s.mips = 9, s.caps |= 0x400000;
  write_dds("dxt.dds", s);
  Texture* t = get_texture("dxt.dds", true);
  EXPECT_EQ(t->levels, 5);
  EXPECT_EQ(t->format, D3DFMT_DXT1);
  EXPECT_EQ(test_log().find("error locking"), std::string::npos);
}

TEST_F(Textures, LevelsReadBackAsWritten) {
  DdsSpec s = argb(4, 2);
  write_dds("levels.dds", s);
  Texture* t = get_texture("levels.dds", true);
  Texture* rt = create_render_target(4, 2, TEXFMT_A8R8G8B8);
  // The texture is copied to a render target because that is what can be read back. The expected
  // bytes simply count up through the file's image, 16 to a row of four texels, while rows in
  // memory lie pitch bytes apart.
  copy_texture(t, rt);
  int pitch = 0;
  auto* p = static_cast<const uint8_t*>(read_render_target(rt, pitch));
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < 2; y++)
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[y * pitch + i], uint8_t(y * 16 + i)) << y << "," << i;
  end_read_render_target(rt);
  release_texture(rt);
}

TEST_F(Textures, ReloadKeepsTheRecord) {
  write_dds("re.dds", argb(8, 4));
  Texture* t = get_texture("re.dds", true);
  write_dds("re.dds", argb(16, 2));
  reload_textures(true);
  EXPECT_EQ(get_texture("re.dds", true), t);
  EXPECT_EQ(t->width, 16);
  EXPECT_EQ(t->height, 2);
  EXPECT_NE(test_log().find("reloading re.dds"), std::string::npos);
}

// A reload that fails, through bad content or a missing file, reports an error message and leaves
// the old image and size in place; the same failures on a first load end the process.
TEST_F(Textures, DamagedFileDuringReloadKeepsTheOldImage) {
  write_dds("bad.dds", argb(8, 4));
  Texture* t = get_texture("bad.dds", true);
  IDirect3DTexture9* old = t->tex;
  write_text_file("bad.dds", "not a texture");
  reload_textures(true);
  EXPECT_EQ(t->tex, old);
  EXPECT_EQ(t->width, 8);
  ASSERT_TRUE(has_error_message());
  EXPECT_STREQ(error_message_text.data, "Texture 'bad.dds' is not a DDS");
  remove((scratch_dir() + "bad.dds").c_str());
  set_error_message(nullptr);
  reload_textures(true);
  EXPECT_EQ(t->tex, old);
  EXPECT_STREQ(error_message_text.data, "Error loading file 'bad.dds'");
}

// The file-change path: a changed file is reloaded once per change of its
// time, and a failed reload is not tried again until the file changes anew.
TEST_F(Textures, ChangedFileTriedOncePerChange) {
  write_dds("watch.dds", argb(8, 4));
  Texture* t = get_texture("watch.dds", true);
  IDirect3DTexture9* old = t->tex;
  // This one entry serves all the reloads up to the clear() below. Changed files are matched by
  // their real path, not by the name the texture was asked for.
  changed_files.push(String(texture_cache[0].realPath));
  clear_test_log();
  reload_textures(false);  // listed, but its time is the stored one
  EXPECT_EQ(test_log().find("reloading"), std::string::npos);

  write_text_file("watch.dds", "damaged");
  // Setting the time explicitly makes it differ from the stored one even if both writes fall
  // within the same clock step.
  set_file_age("watch.dds", 10);
  reload_textures(false);
  EXPECT_EQ(t->tex, old);
  EXPECT_STREQ(error_message_text.data, "Texture 'watch.dds' is not a DDS");
  set_error_message(nullptr);
  clear_test_log();
  // The file is still listed and still damaged, but the failed attempt stored its time, so it is
  // not tried again and the error does not come back.
  reload_textures(false);
  EXPECT_EQ(test_log().find("reloading"), std::string::npos);
  EXPECT_FALSE(has_error_message());

  write_dds("watch.dds", argb(16, 2));
  set_file_age("watch.dds", 20);
  reload_textures(false);
  EXPECT_EQ(t->width, 16);
  EXPECT_FALSE(has_error_message());
  changed_files.clear();
  write_dds("watch.dds", argb(4, 4));
  set_file_age("watch.dds", 30);
  reload_textures(false);  // not in the change list
  EXPECT_EQ(t->width, 16);
}

TEST_F(Textures, StartUpFailuresAreFatal) {
  write_text_file("notdds.dds", std::string(200, 'x'));
  EXPECT_EXIT(get_texture("missing.dds", false), ::testing::ExitedWithCode(100), "Error loading file 'missing.dds'");
  EXPECT_EXIT(get_texture("notdds.dds", true), ::testing::ExitedWithCode(100), "Texture 'notdds.dds' is not a DDS");
}

// Loaded textures drawn texel for texel through the 2D path and read back:
// each format's levels reach the device as the file holds them.
class TextureImages : public FontFrameTest {
 protected:
  void TearDown() override {
    free_all_textures();
    FontFrameTest::TearDown();
  }
};

// The draw callback takes no arguments, so the test passes it the texture and size through these.
Texture* drawn_texture;
int drawn_width, drawn_height;

void draw_loaded() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_image(drawn_texture, drawn_width, drawn_height);
  draw_image_quad(0, 0, drawn_width, drawn_height, 0xFFFFFFFF, 0, 0, drawn_width, drawn_height);
  end_draw_image();
}

TEST_F(TextureImages, FormatsReachTheDevice) {
  DdsSpec xrgb = argb(4, 2);
  xrgb.pfFlags = 0x40, xrgb.masks[3] = 0;
  DdsSpec lum;
  lum.pfFlags = 0x20000, lum.bits = 8, lum.width = 4, lum.height = 2;
  DdsSpec dxt1;
  dxt1.pfFlags = 0x4, dxt1.fourcc = 0x31545844, dxt1.width = 8, dxt1.height = 4;
  struct Case {
    const char* name;
    DdsSpec spec;
    uint32_t (*texel)(int x, int y);  // expected, texel row 0 at the bottom
  };
  // The generated image bytes count up from 0. In xrgb, texel (1,1) starts at byte 4 * 5 = 20, so
  // blue is 20, green 21 and red 22, giving 0xFF161514. In lum the same texel is byte 5, repeated
  // in each colour: 0xFF050505.
  const Case cases[] = {
      // Bytes blue, green, red, alpha from the file; the alpha byte is ignored.
      {"xrgb.dds", xrgb, [](int x, int y) { uint32_t k = uint32_t(4 * (y * 4 + x)); return 0xFF000000 | (k + 2) << 16 | (k + 1) << 8 | k; }},
      {"lum.dds", lum, [](int x, int y) { return 0xFF000000 | uint32_t(y * 4 + x) * 0x010101u; }},
      // Block 0 all red, block 1 all blue (colour 0 with every index 0).
      {"dxt1.dds", dxt1, [](int x, int) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = make_dds(c.spec);
    if (c.spec.pfFlags == 0x4) {
      const uint8_t blocks[16] = {0x00, 0xF8, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0, 0, 0, 0, 0, 0};
      // The image data starts after the 4-byte magic and the 124-byte header. An 8x4 DXT1 image is
      // two 8-byte blocks, each led by a little-endian 5-6-5 colour: 0xF800 is red, 0x001F blue.
      memcpy(f.data() + 128, blocks, 16);
    }
    std::ofstream(scratch_dir() + c.name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    drawn_texture = get_texture(c.name, true);
    drawn_width = c.spec.width, drawn_height = c.spec.height;
    render(draw_loaded);
    for (int y = 0; y < drawn_height; y++)
      for (int x = 0; x < drawn_width; x++)
        EXPECT_EQ(at(x, y), c.texel(x, y)) << c.name << " " << x << "," << y << std::hex << " " << at(x, y);
    // The pixel just right of the image must keep the grey clear colour, which shows that the quad
    // is no wider than the texture.
    EXPECT_EQ(at(drawn_width, 0), 0xFF808080u) << c.name;
  }
}

}  // namespace
