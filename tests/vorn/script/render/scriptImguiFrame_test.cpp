// Scripts drawing through the real GL layer: a script's ImGui window read back
// before and after the script is edited under the watched folder and
// hot-reloaded (the frame is written to
// build/test-output/script_imgui.png), and the script debug-drawing functions'
// default arguments as the writer receives them.
#include <physfs.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "commonScriptApi.h"
#include "d3d_render.h"
#include "d3d_shaders.h"
#include "debugVis.h"
#include "dx9_fixture.h"
#include "dynVB.h"
#include "fileNotify.h"
#include "imageFiles.h"
#include "imguiBackend.h"
#include "imguiScript.h"
#include "input.h"
#include "window.h"
#include "posted_input.h"
#include "sceneView.h"
#include "sqVMReload.h"
#include "squirrel/sqbind.h"
#include "textures.h"

namespace {

constexpr int SW = 320, SH = 200;
Shader* frame_imgui_shader;

struct Rect2 {
  int x, y;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A developer window whose text colour the test edits; its slider and plot
// call back into the script every frame.
const char window_script[] = R"(
if (!("dev_state" in getroottable()))
  ::dev_state <- { value = 0.5 };

function do_imgui() {
  ImGuiBegin("Script window");
  ImGuiTextColored(0xFF80FF80, "Hello from the script");
  dev_state.value = ImGuiSliderFloat("value", dev_state.value, 0.0, 1.0, "%.2f");
  ImGuiPlotLines("wave", @(i) sin(i * 0.3), 32);
  ImGuiEnd();
}
)";

void draw_imgui() {
  set_back_buffer_target();
  clear_view_color(0xFF000000);
  set_shader(frame_imgui_shader);
  const float toClip[4] = {2.0f / SW, -2.0f / SH, -1 - 0.5f / SW, 1 + 0.5f / SH};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

class ScriptFrame : public Dx9Test {
 protected:
  SqReloadableVM rvm;
  std::vector<uint32_t> frame;

  void SetUp() override {
    Dx9Test::SetUp();
    resize_window(window, SW, SH);
    ASSERT_TRUE(resize_d3d(SW, SH, false, true));
    write_text_file("imgui.sh", read_file(DATA_DIR "/imgui.sh"));
    write_text_file("debug_vis.sh", read_file(DATA_DIR "/debug_vis.sh"));
    std::filesystem::create_directories(scratch_dir() + "dev");
    write_text_file("dev/window.nut", window_script);
    reset_file_watchers();
    init_file_watch(scratch_dir().c_str());
    init_common_vb_writer(4, 0x10000);
    frame_imgui_shader = create_shader("imgui.sh", nullptr);
    init_imgui();
    ImGui::GetIO().IniFilename = nullptr;
    // the game window active, the mouse over it
    register_window_class();
    isAppActive = true;
    mouse_over = true;
    clear_input();
    ASSERT_TRUE(rvm.open(1024));
    bind_common_script_api(rvm.vm);
    bind_devtools_imgui(rvm.vm);
  }
  void TearDown() override {
    rvm.close();
    clear_input();
    isAppActive = false;
    close_file_watchers();
    close_imgui();
    destroy_shader(frame_imgui_shader);
    free_all_textures();
    close_common_vb_writer();
    Dx9Test::TearDown();
  }

  // The script's hook inside an ImGui frame, its window placed at (10, 10);
  // the frame's input is consumed as a game mode does.
  void render() {
    imgui_new_frame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 180));
    sqbind::SqFunc<void> hook;
    hook.set(rvm.vm, "do_imgui");
    ASSERT_FALSE(hook.isNull());
    hook();
    EXPECT_EQ(close_script_imgui_stacks(), 0);
    frame = render_and_read_back(draw_imgui, SW, SH);
    ASSERT_EQ(frame.size(), size_t(SW * SH));
    clear_input();
  }
  // Pixels whose red and green stand in this relation: the text colours, as
  // the font's coverage leaves them (about three quarters of full strength).
  int pixels(bool reddish) const {
    int n = 0;
    for (uint32_t c : frame) {
      int r = int(c >> 16 & 255), g = int(c >> 8 & 255);
      n += reddish ? r > 150 && g < 100 : g > 150 && r < 120;
    }
    return n;
  }
  void writePng() {
    std::vector<uint8_t> rgba(frame.size() * 4);
    memcpy(rgba.data(), frame.data(), rgba.size());
    screenshot_to_rgba(rgba.data(), SW, SH, SW * 4);
    ASSERT_TRUE(PHYSFS_setWriteDir(TEST_OUTPUT_DIR));
    EXPECT_TRUE(write_png("script_imgui.png", SW, SH, 4, rgba.data(), SW * 4));
    PHYSFS_setWriteDir(scratch_dir().c_str());
  }
};

TEST_F(ScriptFrame, EditedScriptChangesTheWindowAfterReload) {
  ASSERT_TRUE(rvm.runFile("dev/window.nut"));
  render();
  render();  // the window's second frame has its final layout
  int green = pixels(false);
  EXPECT_GT(green, 20);
  EXPECT_EQ(pixels(true), 0);

  std::string edited = std::regex_replace(read_file(scratch_dir() + "dev/window.nut"), std::regex("0xFF80FF80"),
                                          "0xFFFF4040");
  write_text_file("dev/window.nut", edited);
  set_file_age("dev/window.nut", 5);
  poll_file_watchers();
  ASSERT_TRUE(rvm.isModified());
  ASSERT_TRUE(rvm.reload(true));
  render();
  writePng();
  EXPECT_GT(pixels(true), green / 2);
  EXPECT_LT(pixels(false), green / 4);
}

Rect2 grabbed;
void grab_item() {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  grabbed = {int((a.x + b.x) / 2), int((a.y + b.y) / 2)};
}

// A checkbox is true in the frame of its click only; the script keeps the state.
TEST_F(ScriptFrame, PostedClicksReachTheScript) {
  sqbind::bindFunction(rvm.vm, &grab_item, "grab_item");
  write_text_file("dev/box.nut",
                  "clicks <- []; function do_imgui() { ImGuiBegin(\"b\");"
                  " clicks.append(ImGuiCheckbox(\"x\", false)); grab_item(); ImGuiEnd(); }");
  ASSERT_TRUE(rvm.runFile("dev/box.nut"));
  render();
  render();
  post_mouse_move(grabbed.x, grabbed.y);
  pump_window_events();
  render();
  post_mouse_button(true, true, grabbed.x, grabbed.y);
  pump_window_events();
  render();
  post_mouse_button(true, false, grabbed.x, grabbed.y);
  pump_window_events();
  render();
  render();
  const char* show = "return clicks.reduce(@(a, b) a + \" \" + b);";
  sqbind::compile_buffer(rvm.vm, show, int(strlen(show)), "show");
  sq_pushroottable(rvm.vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(rvm.vm, 1, SQTrue, SQTrue)));
  const char* text = "";
  sq_getstring(rvm.vm, -1, &text);
  EXPECT_STREQ(text, "false false false false true false");
  sq_pop(rvm.vm, 2);
}

TEST_F(ScriptFrame, DebugDrawingDefaultsAndPass) {
  init_debug_vis();
  cur_view_itm = Matrix44();
  DynVBWriter& w = common_vb_writer;
  auto drawn = [&](const char* call) {
    start_draw_debug_vis();
    std::string src = std::string(call) + ";";
    sqbind::compile_buffer(rvm.vm, src.c_str(), int(src.size()), "draw");
    sq_pushroottable(rvm.vm);
    bool ok = SQ_SUCCEEDED(sq_call(rvm.vm, 1, SQFalse, SQTrue));
    sq_poptop(rvm.vm);
    EXPECT_TRUE(ok) << call;
    std::vector<DebugVisVertex> v(reinterpret_cast<const DebugVisVertex*>(w.startPtr),
                                  reinterpret_cast<const DebugVisVertex*>(w.startPtr) + w.count * 2);
    end_draw_debug_vis();
    return v;
  };
  std::vector<DebugVisVertex> line = drawn("draw_debug_vis_line(make4f(0,0,0,1), make4f(1,0,0,1), 0xFF112233)");
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[1].color.u, 0xFF112233u);
  line = drawn("draw_debug_vis_line(make4f(0,0,0,1), make4f(1,0,0,1), 0xFF112233, make4f(0,0,1,1))");
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[1].color.u, 0xFF0000FFu);
  EXPECT_EQ(drawn("draw_debug_vis_sphere(make4f(0,0,0,1), 2.0, 0xFFFFFFFF)").size(), 2u * 240);
  EXPECT_EQ(drawn("draw_debug_vis_sphere(make4f(0,0,0,1), 2.0, 0xFFFFFFFF, 3)").size(), 2u * 30);
  const char* outside = "draw_debug_vis_cube(make4f(0,0,0,1), 1.0, 0xFFFFFFFF);";
  sqbind::compile_buffer(rvm.vm, outside, int(strlen(outside)), "outside");
  sq_pushroottable(rvm.vm);
  EXPECT_TRUE(SQ_FAILED(sq_call(rvm.vm, 1, SQFalse, SQFalse))) << "outside a pass";
  sq_poptop(rvm.vm);
  close_debug_vis();
}

}  // namespace
