#include "messageDraw.h"

#include "d3d_render.h"
#include "fontDraw.h"
#include "font_frame.h"
#include "misc/qy_messages.h"

namespace {

void draw_messages() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_error_message();
  draw_visual_log();
  end_draw_text();
}

using MessageFrame = FontFrameTest;

TEST_F(MessageFrame, ErrorBarOnlyWithAMessage) {
  font_scale = 3;
  set_error_message(nullptr);
  visual_log("a line");
  render(draw_messages);
  EXPECT_EQ(at(10, 47), 0xFF808080u);
  EXPECT_EQ(font_scale, 3);
  set_error_message("broken\nagain");
  render(draw_messages);
  set_error_message(nullptr);
  clear_visual_log();
  // 12 cells of 8 from the top reach below the bottom of a 48-pixel screen.
  EXPECT_TRUE(near_colour(at(10, 47), 0xFF6B1A1A)) << std::hex << at(10, 47);
  EXPECT_TRUE(near_colour(at(63, 0), 0xFF6B1A1A)) << std::hex << at(63, 0);
  EXPECT_EQ(font_scale, 3);
}

}  // namespace
