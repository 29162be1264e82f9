/*
 * Draws the on-screen performance display: a frame time graph at the right edge, a stacked graph
 * of update time per tracker at the left, and a text panel in the top right corner.
 * draw_perf_stats sets the font scale, reduces the 100-slot ring histories to largest, average and
 * smallest, and passes them on. The stacked graph first writes colour, average and peak into the
 * shared trackers under their mutex, then reads them back for its bars and legend. Heights grow
 * upward from the bottom of the screen, and bars fade with age.
 */
#include "perfGraphs.h"

#include <cmath>

#include "d3d_device.h"
#include "fontDraw.h"
#include "mainLoop.h"
#include "misc/qy_time.h"
#include "misc/qy_utils.h"
#include "updateStats.h"

namespace {

enum : int { kSlots = 100 };

struct Summary {
  int largest, sum, smallest;
  // Rounds to nearest: a sum of 149 gives 1, 150 gives 2. The 100 is the slot count, so it has to
  // change together with kSlots.
  int average() const { return (sum + 50) / 100; }
};

// Reads kSlots entries, so values must point to a full history. Starting from values[0] keeps the
// extremes right when all samples are negative.
Summary summarize(const int* values) {
  Summary s{values[0], 0, values[0]};
  for (int i = 0; i < kSlots; i++) {
    s.sum += values[i];
    if (values[i] > s.largest) s.largest = values[i];
    if (values[i] < s.smallest) s.smallest = values[i];
  }
  return s;
}

int row_height() { return font_cell_ht * font_scale; }
// At least one pixel, so bars stay visible on narrow screens; a width of 1920 gives 9, a graph of
// 900 pixels.
int bar_width() { return d3d_wd / 200 > 1 ? d3d_wd / 200 : 1; }

// The newest of the ring is the brightest.
float brightness(int i, int next) { return 0.5f + 0.005f * float(((i - next) % kSlots + kSlots) % kSlots); }

D3dColor scaled(D3dColor c, float f) {
  // lroundf keeps the byte in range only while f is between 0 and 1.
  auto ch = [&](int shift) { return uint32_t(lroundf(float(c.u >> shift & 255) * f)) << shift; };
  return D3dColor(0xFF000000u | ch(16) | ch(8) | ch(0));
}

void text(const char* s, int x, int y, int halign, int valign, D3dColor colour) {
  draw_text(s, -1, x, y, halign, valign, colour);
}

void number(const char* format, int value, int x, int y, int halign, D3dColor colour) {
  TempString<32> s;
  snprintf(s.buf, sizeof s.buf, format, value);
  text(s.buf, x, y, halign, -1, colour);
}

// Rows counted down from the top edge, in half rows.
int below_top(int halfRows) {
  // With a cell height of 16 and scale 2, 3 half rows are one row of 32 plus a half of 16, so 48
  // below the top.
  return d3d_ht - (halfRows / 2) * row_height() - (halfRows % 2) * (font_cell_ht / 2) * font_scale;
}

void draw_value_rows(const Summary& s, int firstHalfRow, const char* format) {
  const int values[3] = {s.largest, s.average(), s.smallest};
  for (int i = 0; i < 3; i++) {
    TempString<32> t;
    snprintf(t.buf, sizeof t.buf, format, values[i]);
    text(t.buf, d3d_wd, below_top(firstHalfRow + 2 * i), 1, 1, 0xFFFFFFFF);
  }
}

void draw_panel(const Summary& frame, const Summary& step, const Summary& gpu) {
  int rowh = row_height(), labelX = d3d_wd - 11 * rowh;
  draw_rect(d3d_wd - 12 * rowh, d3d_ht - 14 * rowh, d3d_wd, d3d_ht, 0x40000000);
  text("FPS", labelX, below_top(0), -1, 1, 0xFFFFFFFF);
  text("frame\ntime", labelX, below_top(6), -1, 0, 0xFFFFFFFF);
  text("update\ntime", labelX, below_top(13), -1, 0, 0xFFFFFFFF);
  text("tex\nmem", labelX, below_top(18), -1, 0, 0xFFFFFFFF);
  TempString<32> s;
  snprintf(s.buf, sizeof s.buf, "%d", cur_fps);
  text(s.buf, d3d_wd, below_top(0), 1, 1, 0xFFFFFFFF);
  draw_value_rows(frame, 3, "%02d");
  draw_value_rows(step, 10, "%02d");
  snprintf(s.buf, sizeof s.buf, "%3d MB", int(get_free_texmem() >> 20));
  text(s.buf, d3d_wd, below_top(17), 1, 1, 0xFFFFFFFF);
  // A negative maximum means every sample is negative, so there is no load to show.
  if (gpu.largest < 0) return;
  text("GPU\nload", labelX, below_top(23), -1, 0, 0xFFFFFFFF);
  draw_value_rows(gpu, 20, "%3d%%");
}

// The colours of the registered trackers and of "other", then their averages and peaks.
void measure_trackers() {
  // Steps of the golden ratio keep successive hues apart: 0.3, 0.918, 0.536. Colours follow list
  // order, so inserting a tracker recolours those after it.
  float hue = 0.3f;
  for (UpdateStatsTracker* t : update_trackers) {
    t->colour = hsv_to_rgb(hue, 1, 1);
    hue = fmodf(hue + 0.618034f, 1.0f);
  }
  otherTiming.colour = hsv_to_rgb(hue, 1, 1);
  auto measure = [](UpdateStatsTracker& t) {
    Summary s = summarize(t.history);
    t.average = s.average();
    t.peak = s.largest;
  };
  for (UpdateStatsTracker* t : update_trackers) measure(*t);
  measure(otherTiming);
}

// Trackers on parallel workers can add up to more than the whole step: the
// stack stops at the top of the graph instead of running up the screen.
void draw_stack(int i, int x, int w, int graphHt, int scale) {
  float b = brightness(i, update_time_index);
  int y = 0;
  auto segment = [&](int value, D3dColor colour) {
    // Widened before multiplying, and compared with the room left before narrowing, so a huge
    // sample cannot overflow.
    int64_t h = int64_t(value > 0 ? value : 0) * graphHt / scale;
    int top = h < graphHt - y ? y + int(h) : graphHt;
    if (top > y) draw_rect(x, y, x + w, top, scaled(colour, b));
    y = top;
  };
  segment(otherTiming.history[i], otherTiming.colour);
  // Backwards, so the stack from the bottom up has the same order as the legend rows.
  for (int k = update_trackers.size() - 1; k >= 0; k--) segment(update_trackers[k]->history[i], update_trackers[k]->colour);
}

void draw_legend_row(int row, int peak, int average, const char* name, D3dColor colour) {
  int rowh = row_height(), y = d3d_ht / 4 + row * rowh;
  number("%d", peak, 7 * rowh, y, 1, colour);
  number("%d", average, 14 * rowh, y, 1, colour);
  text(name, 15 * rowh, y, -1, -1, colour);
}

}  // namespace

int get_update_step_usec() { return get_time_usec(update_step_ticks); }

D3dColor hsv_to_rgb(float hue, float saturation, float value) {
  // The hue counts turns. For 0.3, h is 1.8, so sector 1 with f = 0.8 gives red 0.2, green 1, blue
  // 0 at full saturation.
  float h = fmodf(hue, 1.0f) * 6.0f, f = h - floorf(h);
  float rgb[3];
  switch (int(h) % 6) {
    case 0: rgb[0] = 1, rgb[1] = f, rgb[2] = 0; break;
    case 1: rgb[0] = 1 - f, rgb[1] = 1, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = f; break;
    case 3: rgb[0] = 0, rgb[1] = 1 - f, rgb[2] = 1; break;
    case 4: rgb[0] = f, rgb[1] = 0, rgb[2] = 1; break;
    default: rgb[0] = 1, rgb[1] = 0, rgb[2] = 1 - f; break;
  }
  auto ch = [&](int k) { return uint32_t(lroundf(value * (1 - saturation + saturation * rgb[k]) * 255.0f)); };
  return D3dColor(0xFF000000u | ch(0) << 16 | ch(1) << 8 | ch(2));
}

void draw_time_graph(const int* values, int next, int scale, int threshold, bool atRightEdge) {
  int w = bar_width(), graphHt = d3d_ht / 4, x0 = atRightEdge ? d3d_wd - kSlots * w : 0;
  // The graph's top is twice scale, so a value equal to scale reaches half height; a scale of zero
  // or less counts as 1 to avoid dividing by zero.
  int64_t full = 2 * int64_t(scale > 0 ? scale : 1);
  draw_rect(x0, 0, x0 + kSlots * w, graphHt, 0x40000000);
  if (full >= threshold) draw_rect(x0, 0, x0 + kSlots * w, int(threshold * graphHt / full), 0x20008000);
  int first = x0 + w / 2 + 1, largest = summarize(values).largest, labelled = -1;
  for (int i = 0; i < kSlots; i++) {
    int64_t h = int64_t(values[i] > 0 ? values[i] : 0) * graphHt / full;
    int ht = h < graphHt ? int(h) : graphHt;
    // A value equal to the threshold already counts as over it.
    D3dColor base = values[i] < threshold ? 0xFF00FF00 : 0xFFFF0000;
    draw_rect(first + i * w, 0, first + (i + 1) * w, ht, scaled(base, 0.5f * brightness(i, next)));
    if (labelled < 0 && values[i] == largest) labelled = i;
  }
  int64_t h = int64_t(largest > 0 ? largest : 0) * graphHt / full;
  int y = h < graphHt ? int(h) : graphHt;
  // The label sits beside the first bar holding the largest value, and never below half the
  // graph's height.
  number("%d", largest, first + labelled * w, y > graphHt / 2 ? y : graphHt / 2, -1, 0xFFFFFFFF);
}

void draw_update_stats_graph() {
  // Held to the end, because the list and the tracker fields written by measure_trackers are read
  // up to the last legend row.
  std::lock_guard<std::mutex> lock(update_trackers_mutex);
  measure_trackers();
  Summary step = summarize(update_time_history);
  // At least 1, since draw_stack divides by it and a history of zeros would give 0.
  int w = bar_width(), graphHt = d3d_ht / 4, scale = step.largest > 1 ? step.largest : 1;
  draw_rect(0, 0, kSlots * w, graphHt, 0x40000000);
  for (int i = 0; i < kSlots; i++) draw_stack(i, i * w, w, graphHt, scale);
  int count = update_trackers.size();
  for (int k = 0; k < count; k++) {
    const UpdateStatsTracker& t = *update_trackers[k];
    // Rows count upward: tracker 0 lands on row count + 3 and the last on row 4, just above
    // "other" and the total.
    draw_legend_row(count + 3 - k, t.peak, t.average, t.name, t.colour);
  }
  draw_legend_row(3, otherTiming.peak, otherTiming.average, otherTiming.name, otherTiming.colour);
  draw_legend_row(2, step.largest, step.average(), "total", 0xFFFFFFFF);
}

void draw_perf_stats() {
  push_font_state();
  int s = d3d_ht / (font_cell_ht * 40);
  // Set before any drawing because row_height and every position derive from it; the push and pop
  // restore the caller's font state. With a cell height of 16, 2160 lines give 3.
  font_scale = s > 1 ? s : 1;
  Summary frame = summarize(frame_time_history), step = summarize(update_time_history);
  Summary gpu = summarize(gpu_load_history);
  int stepUsec = get_update_step_usec();
  // The step length is both scale and threshold, so the green band fills the lower half and a
  // frame as long as a step turns red.
  draw_time_graph(frame_time_history, frame_history_index, stepUsec, stepUsec, true);
  draw_update_stats_graph();
  draw_panel(frame, step, gpu);
  pop_font_state();
}
