/*
 * Keeps the loading text and progress, and draws them as a centred line with an optional bar;
 * show_splash stores both before it asks for a frame.
 */
#include <cmath>
#include <cstring>

#include "d3d_device.h"
#include "d3d_render.h"
#include "fontDraw.h"
#include "splash.h"
#include "misc/qy_fatal.h"

TempString<256> splash_text("Please wait...");
float splash_progress = -1;

void show_splash(const char* text, float progress) {
  const size_t BS = sizeof splash_text.buf;
  size_t l = text ? strlen(text) : 0;
  // At most 255 characters, which leaves room for the terminator.
  ASSERT(l<BS);
  splash_text.set(text ? text : "");
  splash_progress = progress;
  render_immediate_frame();
}

void render_basic_splash() {
  set_back_buffer_target();
  clear_view_color(0xff000a28);
  start_draw_text();
  draw_text(splash_text.buf, -1, d3d_wd / 2, d3d_ht / 4, 0, 0, 0xffffffff);
  if (splash_progress >= 0) {
    int hb = font_scale * font_cell_ht * 3, quarter = d3d_wd / 4;
    int left = (d3d_wd - quarter) / 2, bottom = d3d_ht / 4 - hb;
    draw_rect(left, bottom, left + quarter, bottom + hb / 2, 0xff000000);
    // At a width of 1280 the bar spans x 480 to 800, and a progress of 0.5 fills 160 of its 320
    // pixels.
    int filled = int(lroundf(float(quarter) * splash_progress));
    draw_rect(left, bottom, left + filled, bottom + hb / 2, 0xff32960a);
  }
  end_draw_text();
}
