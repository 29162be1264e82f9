/*
 * Sets up a window, device, shaders and fonts for tests that draw real frames, and reads the
 * result back into memory. render hands the draw function to the scene callback, presents, then
 * copies the front buffer into frame, where at and savePng find it.
 */
#include "gui_frame.h"

#include <physfs.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "d3d_device.h"
#include "d3d_render.h"
#include "dx9_fixture.h"
#include "distFont.h"
#include "dynVB.h"
#include "font.h"
#include "imageFiles.h"
#include "uiPrimitives.h"
#include "window.h"

namespace {
void draw_frame_black_then(void (*draw)()) {
  // The callback captures nothing, so the function to call is passed through this static.
  static void (*current)() = nullptr;
  current = draw;
  scene_calls.onRender = [] {
    set_back_buffer_target();
    clear_view_color(0xFF000000);
    current();
  };
}

void copy_game_file(const char* name) {
  std::ifstream in(std::string(GAME_DATA_DIR) + name, std::ios::binary);
  ASSERT_TRUE(in) << name;
  std::ofstream out(scratch_dir() + name, std::ios::binary);
  out << in.rdbuf();
}
}  // namespace

void GuiFrameTest::SetUp() {
  scratch_dir();
  scene_calls = {};
  window = open_test_window(W, H);
  ASSERT_NE(window, nullptr);
  app_hwnd = window;
  isFullscreen = false;
  ASSERT_TRUE(init_d3d(window, W, H));
  // An output stream doesn't create folders, so ui must exist before its two files are copied.
  mkdir((scratch_dir() + "ui").c_str(), 0755);
  for (const char* f : {"font.tga", "font.sh", "roundedBox.sh", "crescent.sh", "uiImage.sh", "distfont.sh", "ui/font.fnt",
                        "ui/font.dds"})
    copy_game_file(f);
  init_common_vb_writer(4, 0x40000);
  init_font();
  init_rounded_box_render();
  init_crescent_render();
  init_ui_image_render();
  init_dist_fonts();
  ASSERT_TRUE(default_font.load("ui/font.fnt"));
}

void GuiFrameTest::TearDown() {
  gui_batch.clear();
  close_dist_fonts();
  close_font();
  close_common_vb_writer();
  close_d3d();
  app_hwnd = nullptr;
  close_test_window(window);
}

void GuiFrameTest::render(void (*draw)()) {
  draw_frame_black_then(draw);
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(w, W);
  frame.assign(size_t(W * H), 0);
  // Copied row by row, because pitch may be larger than the 1920 bytes of a row.
  for (int y = 0; y < H; y++) memcpy(&frame[size_t(y * W)], p + y * pitch, size_t(W) * 4);
  release_front_buffer_capture();
}

void GuiFrameTest::savePng(const char* name) const {
  std::string dir = TEST_OUTPUT_DIR;
  mkdir(dir.c_str(), 0755);
  ASSERT_TRUE(PHYSFS_setWriteDir(dir.c_str()));
  // The conversion works in place, so it gets a copy and frame keeps its format for at.
  std::vector<uint32_t> rgba(frame);
  screenshot_to_rgba(reinterpret_cast<uint8_t*>(rgba.data()), W, H, W * 4);
  EXPECT_TRUE(write_png(name, W, H, 4, rgba.data(), W * 4));
  // PhysFS has a single write folder, so the scratch one is put back.
  ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
}

bool colour_near(uint32_t a, uint32_t b, int tolerance) {
  // Compares channel by channel: with a tolerance of 8, FF matches F7 but not F6.
  for (int sh = 0; sh < 32; sh += 8) {
    int d = int(a >> sh & 255) - int(b >> sh & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}
