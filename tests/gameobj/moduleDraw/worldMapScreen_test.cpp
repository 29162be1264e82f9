// The developer camera's map under the tools' windows, drawn on the headless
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

}  // namespace
