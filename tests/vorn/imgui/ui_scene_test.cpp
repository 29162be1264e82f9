// The game UI's drawing through the real GL layer: distance-field text of the
// generated sample font at three sizes with its drop shadow, rotated icons of
// the generated icon set and a translucent ImGui window, read back and
// written to build/test-output/ui_scene.png.
#include <physfs.h>

#include <filesystem>
#include <fstream>

#include "d3d_device.h"
#include "d3d_render.h"
#include "distFont.h"
#include "dx9_fixture.h"
#include "d3d_shaders.h"
#include "dynVB.h"
#include "imguiBackend.h"
#include "imageFiles.h"
#include "textures.h"


namespace {

constexpr int SW = 320, SH = 200;
constexpr uint32_t kBackground = 0xFF406080;
const ImVec2 kWindowPos(200, 166), kWindowSize(115, 30);
Shader* scene_imgui_shader;

void copy_in(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  ASSERT_TRUE(in.good()) << from;
  write_text_file(to, std::string(std::istreambuf_iterator<char>(in), {}));
}

struct SceneText {
  const char* text;
  float size;
  DistRect rect;
};
const SceneText kTexts[] = {
    {"Small text 16", 16, {10, 10, 200, 30}},
    {"Middle 32", 32, {10, 40, 200, 80}},
    {"Big 48", 48, {10, 100, 200, 160}},
};

class UiScene : public Dx9Test {
 protected:
  std::vector<uint32_t> frame;  // SW x SH, row 0 at the top

  void SetUp() override {
    Dx9Test::SetUp();
    resize_window(window, SW, SH);
    ASSERT_TRUE(resize_d3d(SW, SH, false, true));
    for (const char* sh : {"distfont.sh", "disticon.sh", "imgui.sh"}) copy_in(std::string(DATA_DIR "/") + sh, sh);
    std::filesystem::create_directories(scratch_dir() + "ui");
    for (const char* f : {"font.fnt", "font.dds", "icons.lst", "icons.dds"})
      copy_in(std::string(GAME_DIR "/ui/") + f, std::string("ui/") + f);
    init_common_vb_writer(4, 0x10000);
    init_dist_fonts();
    init_dist_icons();
    ASSERT_TRUE(default_font.load("ui/font.fnt"));
    ASSERT_TRUE(ui_icons.load("ui/icons.lst"));
    scene_imgui_shader = create_shader("imgui.sh", nullptr);
    init_imgui();
    ImGui::GetIO().IniFilename = nullptr;
  }
  void TearDown() override {
    gui_batch.clear();
    close_imgui();
    destroy_shader(scene_imgui_shader);
    close_dist_fonts();
    free_all_textures();
    close_common_vb_writer();
    Dx9Test::TearDown();
  }

  void render(void (*draw)()) {
    frame = render_and_read_back(draw, SW, SH);
    ASSERT_EQ(frame.size(), size_t(SW * SH));
  }
  uint32_t at(int x, int y) const { return frame[size_t(y * SW + x)]; }
  void writePng() {
    std::vector<uint8_t> rgba(frame.size() * 4);
    memcpy(rgba.data(), frame.data(), rgba.size());
    screenshot_to_rgba(rgba.data(), SW, SH, SW * 4);
    std::string dir = TEST_OUTPUT_DIR;
    ASSERT_TRUE(PHYSFS_setWriteDir(dir.c_str()));
    EXPECT_TRUE(write_png("ui_scene.png", SW, SH, 4, rgba.data(), SW * 4));
    PHYSFS_setWriteDir(scratch_dir().c_str());
  }
};

int channel(uint32_t c, int shift) { return int(c >> shift & 255); }
bool is_text(uint32_t c) { return channel(c, 0) > 200 && channel(c, 8) > 200 && channel(c, 16) > 200; }
// Blue and green both clearly below the background's 0x80 and 0x60.
bool is_shadowed(uint32_t c) { return channel(c, 0) < 0x80 - 12 && channel(c, 8) < 0x60 - 12; }

// Where the layout put a text's glyphs: its box around the placed origin.
DistRect glyph_box(const SceneText& t) {
  DistRect origin = default_font.getTextPos(0, t.rect, 5, t.size, t.text, -1);
  DistRect b = default_font.calcTextBox(t.text, -1, nullptr);
  float k = t.size / float(default_font.size);
  return {origin.x0 + b.x0 * k, origin.y0 + b.y0 * k, origin.x0 + b.x1 * k, origin.y0 + b.y1 * k};
}

void draw_scene() {
  set_back_buffer_target();
  clear_view_color(kBackground);
  start_dist_font_render();
  for (const SceneText& t : kTexts)
    default_font.renderText(gui_batch, t.rect, 5, 0xFFFFFFFF, t.size, t.text, -1, 0, 0, 2, 4, 0x88000000, nullptr);
  const float upright[4] = {260, 40, 1, 0}, turned[4] = {260, 120, 0.70710678f, 0.70710678f};
  ui_icons.renderIcon(gui_batch, upright, 1, ui_icons.getIconId("circle"), 0, 0, 1, 5, 0x88000000, 0x00FF0000,
                      0x0000FF00, 0x000000FF, 0xFF000000, nullptr);
  ui_icons.renderIcon(gui_batch, turned, 1.5f, ui_icons.getIconId("cross"), 0, 0, 1, 5, 0x88000000, 0x00FF0000,
                      0x0000FF00, 0x000000FF, 0xFF000000, nullptr);
  gui_batch.render();
  end_dist_font_render();
  gui_batch.clear();
  set_shader(scene_imgui_shader);
  const float toClip[4] = {2.0f / SW, -2.0f / SH, -1 - 0.5f / SW, 1 + 0.5f / SH};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

void imgui_window() {
  imgui_new_frame();
  ImGui::SetNextWindowPos(kWindowPos);
  ImGui::SetNextWindowSize(kWindowSize);
  ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::TextUnformatted("ImGui");
  ImGui::End();
}

TEST_F(UiScene, TextShadowIconsAndWindow) {
  imgui_window();
  render(draw_scene);
  writePng();
  int outside = 0;  // white above the ImGui window, outside every text box
  for (int y = 0; y < int(kWindowPos.y); y++)
    for (int x = 0; x < 230; x++) {
      bool inBox = false;
      for (const SceneText& t : kTexts) {
        DistRect b = glyph_box(t);
        inBox |= x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1;
      }
      if (!inBox && is_text(at(x, y))) outside++;
    }
  EXPECT_EQ(outside, 0);
  for (const SceneText& t : kTexts) {
    SCOPED_TRACE(t.text);
    DistRect b = glyph_box(t);
    int covered = 0, area = 0, shadowBelow = 0, shadowAbove = 0;
    for (int y = int(b.y0); y < int(b.y1); y++)
      for (int x = int(b.x0); x < int(b.x1); x++, area++) covered += is_text(at(x, y));
    EXPECT_GT(covered, area / 10);
    EXPECT_LT(covered, area * 3 / 4);
    // The shadow falls below the glyphs, not above them.
    for (int x = int(b.x0); x < int(b.x1); x++) {
      shadowBelow += is_shadowed(at(x, int(b.y1) + 1));
      shadowAbove += is_shadowed(at(x, int(b.y0) - 2));
    }
    EXPECT_GT(shadowBelow, 0);
    EXPECT_EQ(shadowAbove, 0);
  }
  // The icons' own colours at their centres (the circle's red, the cross's green).
  uint32_t circle = at(260, 40), cross = at(260, 120);
  EXPECT_GT(channel(circle, 16), 200);
  EXPECT_LT(channel(circle, 8), 100);
  EXPECT_GT(channel(cross, 8), 200);
  EXPECT_LT(channel(cross, 16), 100);
  // Turned by 45 degrees, the cross's arm reaches along the diagonal, not along x.
  EXPECT_GT(channel(at(260 + 14, 120 + 14), 8), 200);
  EXPECT_EQ(at(260 + 20, 120), kBackground);
  // The window's background is translucent: darker than the scene, not opaque.
  uint32_t inWindow = at(int(kWindowPos.x + kWindowSize.x - 6), int(kWindowPos.y + kWindowSize.y - 4));
  EXPECT_LT(channel(inWindow, 0), 0x80 - 30);
  EXPECT_GT(channel(inWindow, 0), 0x30);
  EXPECT_EQ(at(int(kWindowPos.x) - 2, int(kWindowPos.y + 10)), kBackground);
}

}  // namespace
