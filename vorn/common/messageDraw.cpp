// The error bar and the visual log, drawn with the bitmap font after the game
// mode's interface.
#include <algorithm>
#include <climits>
#include <mutex>

#include "d3d_device.h"
#include "fontDraw.h"
#include "messageDraw.h"
#include "misc/qy_messages.h"

namespace {

int bar_top = 0;  // the top the bar was last drawn at

// The message in lines that fit between a cell's margin at either side of the
// screen; under the message's lock, at the bar's font scale.
void wrap_message(DynArray<char>& lines) { wrap_text(error_message_text.data, d3d_wd - 2 * font_cell_ht, lines); }

// Drops the lines from the first one whose bottom lies more than `room` pixels
// below the text's top.
void keep_lines_within(DynArray<char>& lines, int room) {
  int line = font_scale * font_cell_ht, used = line;
  if (used > room) lines[0] = '\0';
  for (int i = 0; used <= room && lines[i]; i++) {
    if (lines[i] != '\n') continue;
    used += font_line_spacing + line;
    if (used > room) lines[i] = '\0';
  }
}

}  // namespace

int error_bar_bottom() {
  std::lock_guard lock(error_message_mutex);
  if (error_message_text.empty() || !error_message_text[0]) return 0;
  push_font_state();
  font_scale = 2;
  DynArray<char> lines;
  wrap_message(lines);
  int w = 0, h = 0;
  calc_text_size(lines.data, -1, w, h);
  int bottom = bar_top + h + 2 * font_cell_ht;
  pop_font_state();
  return bottom;
}

// The strip fits the message with a cell of margin above and below, so a short
// message leaves the screen below it to the menus (a fixed strip of 12 cells
// covered their titles).
void draw_error_message(int top) {
  std::lock_guard lock(error_message_mutex);
  int limit = std::max(error_bar_limit, top);
  error_bar_limit = INT_MAX;
  bar_top = top;
  error_bar_height = 0;
  if (error_message_text.empty() || !error_message_text[0]) return;
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht, w = 0, h = 0;
  DynArray<char> lines;
  wrap_message(lines);
  calc_text_size(lines.data, -1, w, h);
  error_bar_height = std::min(top + h + 2 * c, limit);
  keep_lines_within(lines, error_bar_height - top - c);
  draw_rect(0, d3d_ht - error_bar_height, d3d_wd, d3d_ht - top, 0xCC660000);
  draw_text(lines.data, -1, d3d_wd / 2, d3d_ht - top - c, 0, 1, 0xFFFFEE00);
  pop_font_state();
}

void draw_visual_log() {
  push_font_state();
  font_scale = 2;
  int c = font_cell_ht, n = visual_log_lines.size();
  for (int i = 0; i < n; i++) draw_text(visual_log_lines[i].text, -1, 2 * c, 2 * c * (n - i), -1, -1, 0xFFFFFFFF);
  pop_font_state();
}
