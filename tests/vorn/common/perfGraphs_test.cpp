#include "perfGraphs.h"

#include <vector>

#include "d3d_render.h"
#include "fontDraw.h"
#include "font_frame.h"
#include "mainLoop.h"
#include "updateStats.h"

namespace {

TEST(PerfGraphs, HsvColours) {
  struct Case {
    float hue, saturation, value;
    uint32_t colour;
  };
  const Case cases[] = {{0, 1, 1, 0xFFFF0000},        {1.0f / 3, 1, 1, 0xFF00FF00}, {2.0f / 3, 1, 1, 0xFF0000FF},
                        {0.3f, 1, 1, 0xFF33FF00},     {0.918034f, 1, 1, 0xFFFF007D}, {0.5f, 1, 1, 0xFF00FFFF},
                        {0, 0, 1, 0xFFFFFFFF},        {0, 1, 0.5f, 0xFF800000},     {0.5f, 0.5f, 1, 0xFF80FFFF}};
  for (const Case& c : cases) EXPECT_EQ(hsv_to_rgb(c.hue, c.saturation, c.value).u, c.colour) << c.hue;
}

using PerfFrame = FontFrameTest;

int graph_values[100];

void draw_graph() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_time_graph(graph_values, 0, 1000, 1000, false);
  end_draw_text();
}


TEST_F(PerfFrame, TimeGraphBars) {
  for (int& v : graph_values) v = 0;
  graph_values[50] = 1000;  // at the threshold: red, half the graph (12 / 2 rows)
  graph_values[51] = 500;   // green, a quarter
  render(draw_graph);
  // Bars start one pixel right of the edge; bar i's brightness is 0.5 + 0.005 i.
  for (int y = 0; y < 6; y++) EXPECT_TRUE(near_colour(at(51, y), 0xFF600000)) << std::hex << at(51, y) << " row " << y;
  for (int y = 0; y < 3; y++) EXPECT_TRUE(near_colour(at(52, y), 0xFF006000)) << std::hex << at(52, y) << " row " << y;
  // Above the bars: the background over the band, then the background alone.
  uint32_t band = at(52, 4), back = at(52, 8), outside = at(52, 20);
  EXPECT_EQ(outside, 0xFF808080u);
  EXPECT_TRUE(near_colour(back, 0xFF606060)) << std::hex << back;
  EXPECT_TRUE(near_colour(band, 0xFF546454)) << std::hex << band;  // green at 32 / 255 over it
}

UpdateStatsTracker graph_a("graph a"), graph_b("graph b");

void draw_stats() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_update_stats_graph();
  end_draw_text();
}

TEST_F(PerfFrame, TrackerColoursAveragesAndStacks) {
  register_update_stats_tracker(&graph_a);
  register_update_stats_tracker(&graph_b);
  ASSERT_EQ(update_trackers.size(), 2);
  for (int i = 0; i < 100; i++) {
    graph_a.history[i] = i;
    graph_b.history[i] = 0;
    otherTiming.history[i] = 0;
    update_time_history[i] = 1200;
  }
  graph_a.history[3] = 600;
  graph_b.history[3] = 300;
  otherTiming.history[3] = 300;
  render(draw_stats);
  EXPECT_EQ(graph_a.colour.u, 0xFF33FF00u);
  EXPECT_EQ(graph_b.colour.u, 0xFFFF007Du);
  EXPECT_EQ(otherTiming.colour.u, hsv_to_rgb(0.536068f, 1, 1).u);
  EXPECT_EQ(graph_a.peak, 600);
  EXPECT_EQ(graph_a.average, (4950 - 3 + 600 + 50) / 100);
  EXPECT_EQ(graph_b.average, 3);
  // Slot 3 stacks other (3 rows of 12), then b, then a, bottom up.
  const float b = 0.5f + 0.005f * float(((3 - update_time_index) % 100 + 100) % 100);
  auto dimmed = [&](D3dColor c) {
    uint32_t out = 0xFF000000;
    for (int sh = 0; sh < 24; sh += 8) out |= uint32_t(lroundf(float(c.u >> sh & 255) * b)) << sh;
    return out;
  };
  EXPECT_TRUE(near_colour(at(3, 1), dimmed(otherTiming.colour))) << std::hex << at(3, 1);
  EXPECT_TRUE(near_colour(at(3, 4), dimmed(graph_b.colour))) << std::hex << at(3, 4);
  EXPECT_TRUE(near_colour(at(3, 8), dimmed(graph_a.colour))) << std::hex << at(3, 8);
}

void draw_overlay() {
  set_back_buffer_target();
  clear_view_color(0xFF808080);
  start_draw_text();
  draw_perf_stats();
  end_draw_text();
}

// On 512 x 384 with cells of 8 the overlay's scale is 1 (384 / 320) and a row
// 8 pixels: the panel spans (416, 272) to the corner, both graphs are 96 high,
// the frame-time graph's 100 bars of 2 pixels end at the right edge. Trackers
// on parallel workers add up to more than the step: their stacks stop at the
// top of the graph.
TEST_F(PerfFrame, OverlayPlaces) {
  ASSERT_TRUE(resize_d3d(512, 384, false, true));
  font_scale = 5;
  register_update_stats_tracker(&graph_a);
  for (UpdateStatsTracker* t : update_trackers)
    for (int& v : t->history) v = 0;
  for (int i = 0; i < 100; i++) {
    frame_time_history[i] = otherTiming.history[i] = 0;
    update_time_history[i] = 500;
    graph_a.history[i] = 1000;
  }
  std::vector<uint32_t> pixels;
  scene_calls.onRender = draw_overlay;
  ASSERT_TRUE(render_after_gpu_idle());
  ASSERT_TRUE(present_frame(true));
  int w = 0, h = 0, pitch = 0;
  uint8_t* p = capture_front_buffer(w, h, pitch);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(h, 384);
  auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(p + (383 - y) * pitch)[x]; };
  struct Probe {
    int x, y;
    uint32_t argb;
  };
  const Probe probes[] = {{416, 272, 0xFF606060}, {511, 383, 0xFF606060}, {415, 300, 0xFF808080},
                          {420, 271, 0xFF808080}, {312, 95, 0xFF606060},  {311, 50, 0xFF808080},
                          {200, 50, 0xFF808080},  {250, 96, 0xFF808080},  {50, 96, 0xFF808080},
                          {50, 150, 0xFF808080}};
  for (const Probe& pr : probes) EXPECT_TRUE(near_colour(pixel(pr.x, pr.y), pr.argb)) << pr.x << "," << pr.y << std::hex << " " << pixel(pr.x, pr.y);
  release_front_buffer_capture();
  EXPECT_EQ(font_scale, 5);
}

}  // namespace
