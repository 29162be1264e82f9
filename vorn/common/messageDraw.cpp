// The error bar and the visual log, drawn with the bitmap font after the game
// mode's interface.
#include <mutex>

#include "d3d_device.h"
#include "fontDraw.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"

// The strip fits the message with a cell of margin above and below, so a short
// message leaves the screen below it to the menus (a fixed strip of 12 cells
// covered their titles).
void draw_error_message(int top) {
  std::lock_guard lock(error_message_mutex);
  error_bar_height = 0;
  if (error_message_text.empty() || !error_message_text[0]) return;
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht, w = 0, h = 0;
  calc_text_size(error_message_text.data, -1, w, h);
  error_bar_height = top + h + 2 * c;
  draw_rect(0, d3d_ht - error_bar_height, d3d_wd, d3d_ht - top, 0xCC660000);
  draw_text(error_message_text.data, -1, d3d_wd / 2, d3d_ht - top - c, 0, 1, 0xFFFFEE00);
  pop_font_state();
}

void draw_visual_log() {
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht, n = visual_log_lines.size();
  for (int i = 0; i < n; i++) draw_text(visual_log_lines[i].text, -1, 2 * c, 2 * c * (n - i), -1, -1, 0xFFFFFFFF);
  pop_font_state();
}
