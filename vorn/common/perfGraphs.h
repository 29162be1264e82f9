// The developer performance overlay: frame rate, frame and step times, free
// texture memory and GPU load as numbers, a frame-time bar graph at the right
// edge and a stacked graph of the update trackers at the left edge. Drawn
// between start_draw_text and end_draw_text.
#pragma once

#include "misc/qy_color.h"

// The step length in microseconds.
int get_update_step_usec();
void draw_perf_stats();
// 100 bars of values (a ring whose oldest entry is at `next`), full height at
// 2 x scale, red from threshold up.
void draw_time_graph(const int* values, int next, int scale, int threshold, bool atRightEdge);
// Also sets every shown tracker's average, peak and colour.
void draw_update_stats_graph();
// Hue 0 to 1 from red through green and blue; saturation and value 0 to 1; opaque.
D3dColor hsv_to_rgb(float hue, float saturation, float value);
