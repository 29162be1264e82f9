// The developer camera's map under the tools' windows, and the map left out
// while its texture or the state to show is missing, drawn on the headless
// device with ImGui's frames and read back.
#include <memory>
#include <string>

#include "d3d_render.h"
#include "d3d_tables.h"
#include "draw/worldDraw.h"
#include "dx9_fixture.h"
#include "dynVB.h"
#include "gen/gameobjWorldState.h"
#include "postedImguiFrames.h"
#include "uiPrimitives.h"
#include "worldMap.h"

namespace {

// A window reaching over the map's left edge, and one over nothing.
const ImVec2 OVER_POS(420, 40), OVER_SIZE(200, 60), ALONE_POS(60, 200), ALONE_SIZE(150, 80);

void window_at(const char* name, ImVec2 pos, ImVec2 size) {
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::End();
}

class DevMapUnderWindows : public Dx9Test, protected PostedImguiFrames {
 protected:
  void SetUp() override {
    Dx9Test::SetUp();
    sw = 640, sh = 360;  // the map at (525, 7) to (633, 115) in its frame
    for (const char* shader : {"roundedBox.sh", "uiImage.sh"}) copy_data_file(shader);
    startImgui(window);
    init_common_vb_writer(4, 0x10000);
    init_rounded_box_render();
    init_ui_image_render();
    picture = create_render_target(64, 64, TEXFMT_A8R8G8B8);
    ASSERT_NE(picture, nullptr);
    set_render_target(picture, 0, false);
    clear_view_color(D3dColor(0xFFFFFFFF));
    set_back_buffer_target();
  }
  void TearDown() override {
    release_texture(picture);
    close_common_vb_writer();
    stopImgui();
    Dx9Test::TearDown();
  }
  void drawFrame() override {
    window_at("Over the map", OVER_POS, OVER_SIZE);
    window_at("Alone", ALONE_POS, ALONE_SIZE);
  }
  // Drawn before the windows, as the game draws it in the tools' frame.
  void endFrame() override {
    stand_in::draw_map_picture(picture, *world, stand_in::dev_map_rect(float(d3d_wd), float(d3d_ht)), 0);
  }
  uint32_t at(float x, float y) const { return pixels[size_t(int(y) * sw + int(x))]; }

  static void copy_data_file(const char* name) {
    write_text_file(name, read_binary_file(std::string(DATA_DIR "/") + name));
  }

  Texture* picture = nullptr;
  std::unique_ptr<GameObjWorldState> world{new GameObjWorldState(nullptr)};
};

// A window over the map is drawn opaque, as over another window: inside it,
// below its title bar, the map's white picture does not show; a window over
// nothing stays half-transparent.
TEST_F(DevMapUnderWindows, AWindowOverTheMapHidesItAndOneOverNothingDoesNot) {
  moveMouse(ImVec2(600, 300));  // over no window
  for (int i = 0; i < 3; i++) frame();
  const float below = OVER_POS.y + OVER_SIZE.y - 15;
  const uint32_t offTheMap = at(OVER_POS.x + 40, below), onTheMap = at(OVER_POS.x + OVER_SIZE.x - 20, below);
  ASSERT_EQ(at(628, 110), 0xFFFFFFFFu) << "the map's picture";
  EXPECT_EQ(onTheMap, offTheMap) << std::hex << "the window over the map shows it";
  EXPECT_NE(at(ALONE_POS.x + 40, ALONE_POS.y + ALONE_SIZE.y - 15), offTheMap)
      << std::hex << "a window over nothing is as opaque as one over the map";
}

// The map as the game draws it, from the terrain renderer's texture and the
// newer render state, each of which may be missing.
class DevMapMissing : public DevMapUnderWindows {
 protected:
  void SetUp() override {
    DevMapUnderWindows::SetUp();
    world->earthsea.data = land.get();
  }
  void TearDown() override {
    HeightmapRenderer::mapTex = nullptr;
    render_state_1 = nullptr;
    world->earthsea.data = nullptr;  // not the module's to take back
    DevMapUnderWindows::TearDown();
  }
  void endFrame() override { stand_in::render_dev_world_map(0); }

  std::unique_ptr<EarthseaData> land{new EarthseaData()};
};

// Without the map's texture (before the terrain renderer made it) or without a
// state to show (before a world is made) no part of the map is drawn: the
// map's square and its frame keep the frame's background.
TEST_F(DevMapMissing, NothingOfTheMapIsDrawnWithoutItsTextureOrAState) {
  const struct Case {
    const char* what;
    bool texture, state;
  } cases[] = {{"no texture", false, true}, {"no state", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeightmapRenderer::mapTex = c.texture ? picture : nullptr;
    render_state_1 = c.state ? world.get() : nullptr;
    frame();
    const uint32_t background = at(10, 10);
    // The map's frame, right of the window reaching over it.
    for (int y = 5; y <= 117; y++)
      for (int x = int(OVER_POS.x + OVER_SIZE.x) + 1; x <= 635; x++)
        ASSERT_EQ(at(float(x), float(y)), background) << "at " << x << ", " << y;
  }
}

}  // namespace
