#include "devtoolsFixture.h"

#include <physfs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "devTools.h"
#include "devtoolsConfig.h"
#include "devtoolsConsole.h"
#include "devtoolsDoubles.h"
#include "devtoolsInput.h"
#include "imageFiles.h"
#include "input.h"
#include "posted_input.h"
#include "window.h"

namespace {

Shader* devtools_test_shader;
const char* const menu_labels[] = {"Console/Log", "Dev. camera", "Play!", "Magic cheat", "Gatherer cheat", "Glow"};

void copy_in(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  ASSERT_TRUE(in.good()) << from;
  write_text_file(to, std::string(std::istreambuf_iterator<char>(in), {}));
}

void draw_tools() {
  set_back_buffer_target();
  clear_view_color(0xFF203040);
  imgui_devtools_end_frame();
  set_shader(devtools_test_shader);
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

std::string write_dir() { return scratch_dir() + "write/"; }

}  // namespace

void DevtoolsTest::SetUp() {
  Dx9Test::SetUp();
  resize_window(window, SW, SH);
  ASSERT_TRUE(resize_d3d(SW, SH, false, true));
  register_window_class();
  copy_in(DATA_DIR "/imgui.sh", "imgui.sh");
  copy_in(GAME_DIR "/Roboto-Medium.ttf", "Roboto-Medium.ttf");
  copy_in(GAME_DIR "/fontawesome-webfont.ttf", "fontawesome-webfont.ttf");
  std::filesystem::remove_all(write_dir());
  std::filesystem::create_directories(write_dir());
  ASSERT_NE(PHYSFS_setWriteDir(write_dir().c_str()), 0);
  ASSERT_NE(PHYSFS_mount(write_dir().c_str(), nullptr, 0), 0);
  devtools_test_shader = create_shader("imgui.sh", nullptr);
  ASSERT_NE(devtools_test_shader, nullptr);
  init_imgui();
  ImGui::GetIO().IniFilename = nullptr;
  dev_console = DevConsole{};
  devtools_doubles = {};
  bind_module_doubles();
  init_devtools();
  use_imgui_devtools = true;
  isAppActive = true;
  mouse_over = true;
  clear_input();
}

void DevtoolsTest::TearDown() {
  close_devtools();
  get_devtools_config().clear();
  show_devtools_help = false;
  close_imgui();
  destroy_shader(devtools_test_shader);
  clear_input();
  isAppActive = false;
  PHYSFS_unmount(write_dir().c_str());
  PHYSFS_setWriteDir(nullptr);
  Dx9Test::TearDown();
}

void DevtoolsTest::frame(void (*extra)()) {
  pump_window_events();
  imgui_new_frame();
  imgui_devtools();
  if (extra) extra();
  pixels = render_and_read_back(draw_tools, SW, SH);
  clear_input();
}

std::string DevtoolsTest::logged_frame(void (*draw)()) {
  std::string path = scratch_dir() + "frame_text.txt";
  std::filesystem::remove(path);
  pump_window_events();
  imgui_new_frame();
  ImGui::LogToFile(-1, path.c_str());
  draw();
  ImGui::LogFinish();
  pixels = render_and_read_back(draw_tools, SW, SH);
  clear_input();
  return read_binary_file(path);
}

void DevtoolsTest::click(ImVec2 at) {
  post_mouse_move(int(at.x), int(at.y));
  frame();
  post_mouse_button(true, true, int(at.x), int(at.y));
  frame();
  post_mouse_button(true, false, int(at.x), int(at.y));
  frame();
}

void DevtoolsTest::drag(ImVec2 from, ImVec2 to) {
  post_mouse_move(int(from.x), int(from.y));
  frame();
  post_mouse_button(true, true, int(from.x), int(from.y));
  frame();
  for (int step = 1; step <= 4; step++) {
    post_mouse_move(int(from.x + (to.x - from.x) * float(step) / 4), int(from.y + (to.y - from.y) * float(step) / 4));
    frame();
  }
  post_mouse_button(true, false, int(to.x), int(to.y));
  frame();
}

// A few characters per frame: the input layer keeps only a short run of them.
void DevtoolsTest::type(const char* text) {
  std::string rest = text;
  for (size_t at = 0; at < rest.size(); at += 8) {
    post_text(rest.substr(at, 8).c_str());
    frame();
  }
}

void DevtoolsTest::press(int key) {
  post_key(DevKey(key), true);
  frame();
  post_key(DevKey(key), false);
  frame();
}

ImVec2 DevtoolsTest::menu_button(int n) {
  const ImGuiStyle& s = ImGui::GetStyle();
  float x = s.ItemSpacing.x > s.WindowPadding.x ? s.ItemSpacing.x : s.WindowPadding.x;
  for (int i = 0; i < n; i++) x += ImGui::CalcTextSize(menu_labels[i]).x + 2 * s.FramePadding.x + s.ItemSpacing.x;
  float w = ImGui::CalcTextSize(menu_labels[n]).x + 2 * s.FramePadding.x;
  return ImVec2(x + w / 2, ImGui::GetFrameHeight() / 2);
}

std::string DevtoolsTest::config_file() const { return read_binary_file(write_dir() + "devtools.cfg"); }
bool DevtoolsTest::config_written() const { return std::filesystem::exists(write_dir() + "devtools.cfg"); }
void DevtoolsTest::remove_config_file() { std::filesystem::remove(write_dir() + "devtools.cfg"); }

void DevtoolsTest::save_screenshot(const char* name) {
  std::vector<uint8_t> rgba(pixels.size() * 4);
  memcpy(rgba.data(), pixels.data(), rgba.size());
  screenshot_to_rgba(rgba.data(), SW, SH, SW * 4);
  ASSERT_TRUE(PHYSFS_setWriteDir(TEST_OUTPUT_DIR));
  EXPECT_TRUE(write_png(name, SW, SH, 4, rgba.data(), SW * 4));
  PHYSFS_setWriteDir(write_dir().c_str());
}
