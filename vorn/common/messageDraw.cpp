// The error bar and the visual log, drawn with the bitmap font after the game
// mode's interface.
#include <mutex>

#include "d3d_device.h"
#include "fontDraw.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"

void draw_error_message() {
  std::lock_guard lock(error_message_mutex);
  if (error_message_text.empty() || !error_message_text[0]) return;
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht;
  draw_rect(0, d3d_ht - 12 * c, d3d_wd, d3d_ht, 0xCC660000);
  draw_text(error_message_text.data, -1, d3d_wd / 2, d3d_ht - c, 0, 1, 0xFFFFEE00);
  pop_font_state();
}

void draw_visual_log() {
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht, n = visual_log_lines.size();
  for (int i = 0; i < n; i++) draw_text(visual_log_lines[i].text, -1, 2 * c, 2 * c * (n - i), -1, -1, 0xFFFFFFFF);
  pop_font_state();
}
