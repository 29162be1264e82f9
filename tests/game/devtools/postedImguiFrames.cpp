/*
 * Runs ImGui on a test device from posted window events. startImgui prepares the window, shader
 * and fonts and must come before any frame; stopImgui undoes it. Each input helper posts events
 * and, apart from moveMouse and key, draws the frames that let ImGui see them. A frame pumps
 * events, lets the fixture draw, then renders and reads the pixels back.
 */
#include "postedImguiFrames.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "d3d_render.h"
#include "d3d_shaders.h"
#include "dx9_fixture.h"
#include "imguiBackend.h"
#include "input.h"
#include "posted_input.h"
#include "window.h"

namespace {

Shader* frames_shader;
// The callback given to render_and_read_back captures nothing, so it finds the current object
// here.
PostedImguiFrames* rendering;

void copy_in(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  ASSERT_TRUE(in.good()) << from;
  write_text_file(to, std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace

void PostedImguiFrames::startImgui(SDL_Window* window) {
  resize_window(window, sw, sh);
  ASSERT_TRUE(resize_d3d(sw, sh, false, true));
  register_window_class();
  copy_in(DATA_DIR "/imgui.sh", "imgui.sh");
  copy_in(GAME_DIR "/Roboto-Medium.ttf", "Roboto-Medium.ttf");
  copy_in(GAME_DIR "/fontawesome-webfont.ttf", "fontawesome-webfont.ttf");
  frames_shader = create_shader("imgui.sh", nullptr);
  ASSERT_NE(frames_shader, nullptr);
  init_imgui();
  // No settings file, so window places from one run cannot affect the next.
  ImGui::GetIO().IniFilename = nullptr;
  isAppActive = true;
  mouse_over = true;
  clear_input();
}

void PostedImguiFrames::stopImgui() {
  close_imgui();
  destroy_shader(frames_shader);
  frames_shader = nullptr;
  clear_input();
  isAppActive = false;
}

void PostedImguiFrames::render() {
  set_back_buffer_target();
  clear_view_color(0xFF203040);
  endFrame();
  set_shader(frames_shader);
  // Scale and offset from pixels to clip space, with y flipped because ImGui counts it downwards.
  // At a width of 1024, x = 512 lands at about -0.0005.
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

void PostedImguiFrames::frame() {
  pump_window_events();
  imgui_new_frame();
  drawFrame();
  rendering = this;
  pixels = render_and_read_back([] { rendering->render(); }, sw, sh);
  clear_input();
}

std::string PostedImguiFrames::logged_frame(void (*draw)()) {
  std::string path = scratch_dir() + "frame_text.txt";
  // ImGui appends to its log file, so an old one would end up in the returned text.
  std::filesystem::remove(path);
  pump_window_events();
  imgui_new_frame();
  ImGui::LogToFile(-1, path.c_str());
  draw();
  ImGui::LogFinish();
  rendering = this;
  pixels = render_and_read_back([] { rendering->render(); }, sw, sh);
  clear_input();
  return read_binary_file(path);
}

void PostedImguiFrames::moveMouse(ImVec2 to) {
  post_mouse_move(int(to.x), int(to.y));
  mouse = to;
}

void PostedImguiFrames::click(ImVec2 at) {
  post_mouse_move(int(at.x), int(at.y));
  // Moving, pressing and releasing each get their own frame, so the item is hovered before the
  // press and the release is seen separately.
  frame();
  post_mouse_button(true, true, int(at.x), int(at.y));
  frame();
  post_mouse_button(true, false, int(at.x), int(at.y));
  frame();
  mouse = at;
}

void PostedImguiFrames::drag(ImVec2 from, ImVec2 to) {
  post_mouse_move(int(from.x), int(from.y));
  frame();
  post_mouse_button(true, true, int(from.x), int(from.y));
  frame();
  // Four even moves: a drag from 0 to 100 passes 25, 50, 75 and 100.
  for (int step = 1; step <= 4; step++) {
    post_mouse_move(int(from.x + (to.x - from.x) * float(step) / 4), int(from.y + (to.y - from.y) * float(step) / 4));
    frame();
  }
  post_mouse_button(true, false, int(to.x), int(to.y));
  frame();
  mouse = to;
}

// A few characters per frame: the input layer keeps only a short run of them.
void PostedImguiFrames::type(const char* text) {
  std::string rest = text;
  // Twenty characters go out as 8, 8 and 4 over three frames.
  for (size_t at = 0; at < rest.size(); at += 8) {
    post_text(rest.substr(at, 8).c_str());
    frame();
  }
}

void PostedImguiFrames::press(int devKey) {
  post_key(DevKey(devKey), true);
  frame();
  post_key(DevKey(devKey), false);
  frame();
}

void PostedImguiFrames::key(int vk, bool down) {
  // Mouse buttons need a position, so they use the place last set by moveMouse, click or drag.
  if (vk == 1 || vk == 2)
    post_mouse_button(vk == 1, down, int(mouse.x), int(mouse.y));
  else
    post_vk(vk, down);
}

void PostedImguiFrames::tapKey(int vk) {
  key(vk, true);
  frame();
  key(vk, false);
  frame();
}
