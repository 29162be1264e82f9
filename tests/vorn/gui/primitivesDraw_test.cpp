// The primitive shaders on the headless device.
#include "distFont.h"
#include "gui_frame.h"
#include "uiPrimitives.h"

namespace {

using PrimitiveFrames = GuiFrameTest;

TEST_F(PrimitiveFrames, BoxesShadowsLinesAndCrescentsCoverTheirPixels) {
  render([] {
    gui_batch.clear();
    // A red box with round corners over a green copy moved 10 right and 10 down.
    render_rounded_box(gui_batch, make_vec4(20, 20, 100, 80), make_vec4(20, 20, 20, 20), 0xFFFF0000, 1, 10, 10, 0,
                       0xFF00FF00, 2);
    // Width 6 around x = 150 covers 147 to 153, so the probe at 156 falls outside.
    render_ui_line(gui_batch, make_vec4(150, 20, 150, 100), 6, 0xFF0000FF);
    render_crescent(gui_batch, make_vec4(200, 20, 260, 80), 30, 0.5f, 0xFFFFFFFF);
    start_dist_font_render();
    gui_batch.render();
    end_dist_font_render();
  });
  struct Probe {
    const char* what;
    int x, y;
    uint32_t colour;
  };
  // The copy spans 30 to 110 across, so x = 105 shows it beyond the red box, which ends at 100.
  // The corner probe at (21, 21) is about 27 from the corner's centre (40, 40), more than the
  // radius of 20.
  const Probe probes[] = {
      {"box centre", 60, 50, 0xFFFF0000},   {"box corner cut off", 21, 21, 0xFF000000},
      {"copy beyond the box", 105, 60, 0xFF00FF00}, {"outside both", 140, 60, 0xFF000000},
      {"line", 150, 60, 0xFF0000FF},        {"beside the line", 156, 60, 0xFF000000},
      {"crescent's lit side", 205, 50, 0xFFFFFFFF}, {"crescent's bite", 240, 50, 0xFF000000},
  };
  // Saved before the checks, so the picture exists even when a probe fails.
  savePng("gui-primitives.png");
  for (const Probe& p : probes)
    EXPECT_TRUE(colour_near(at(p.x, p.y), p.colour)) << p.what << ": " << std::hex << at(p.x, p.y);
}

}  // namespace
