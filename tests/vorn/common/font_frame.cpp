/*
 * Turns a drawing callback into pixels a test can compare: render runs it as the scene, presents
 * the frame and copies the front buffer into frame. The shader and font image are written before
 * init_font, which loads the image, and tear-down closes things in reverse order.
 */
#include "font_frame.h"

#include <physfs.h>

#include <fstream>

#include "d3d_render.h"
#include "dynVB.h"
#include "font.h"
#include "imageFiles.h"

void FontFrameTest::SetUp() {
  Dx9Test::SetUp();
  ASSERT_TRUE(PHYSFS_setWriteDir(scratch_dir().c_str()));
  std::ifstream in(FONT_SHADER_SOURCE, std::ios::binary);
  write_text_file("font.sh", std::string(std::istreambuf_iterator<char>(in), {}));
  writeFont();
  init_common_vb_writer(4, 0x10000);
  init_font();
}

void FontFrameTest::TearDown() {
  close_font();
  close_common_vb_writer();
  Dx9Test::TearDown();
}

void FontFrameTest::writeFont() {
  std::vector<uint32_t> blank(128 * 128);
  ASSERT_TRUE(save_tga("font.tga", blank.data(), 128, 128, 128 * 4));
}

void FontFrameTest::render(void (*draw)()) {
  scene_calls.onRender = draw;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  frame.assign(size_t(W * H), 0);
  // The capture has its top row first, so its row H - 1 becomes row 0 of frame. Rows are stepped
  // by pitch, which may differ from W * 4.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) frame[size_t(y * W + x)] = reinterpret_cast<uint32_t*>(p + (H - 1 - y) * pitch)[x];
  release_front_buffer_capture();
}

bool near_colour(uint32_t a, uint32_t b) {
  for (int sh = 0; sh < 32; sh += 8) {
    int d = int(a >> sh & 255) - int(b >> sh & 255);
    if (d > 2 || d < -2) return false;
  }
  return true;
}
