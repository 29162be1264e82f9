// The renderer's per-frame hooks: before the frame, the main-thread tasks, the
// developer ImGui frame and the mode's per-frame input; in the frame, the
// loading screen or the mode's world and interface, then the overlays
// (error bar, visual log, position, clock, performance graphs) and ImGui.
#include <cmath>
#include <cstdio>

#include "appSettings.h"
#include "commonFx.h"
#include "d3d_device.h"
#include "d3d_render.h"
#include "devTools.h"
#include "fontDraw.h"
#include "frameDriver.h"
#include "gameKeys.h"
#include "gameModes.h"
#include "hmRender.h"
#include "imguiBackend.h"
#include "input.h"
#include "loadingScreen.h"
#include "messageDraw.h"
#include "misc/qy_profiler.h"
#include "mtask/multiTask.h"
#include "perfGraphs.h"
#include "postfx.h"
#include "sceneShaders.h"
#include "sceneView.h"
#include "shadowMaps.h"
#include "sky.h"
#include "stepDriver.h"
#include "splash.h"
#include "window.h"

namespace {

const uint32_t FRAME_BLOCK_COLOR = 0xff2196f3;
void draw_overlays() {
  ProfilerBlock b("overlays", FRAME_BLOCK_COLOR);
  start_draw_text();
  draw_error_message(devtools_menu_bar_bottom());
  draw_visual_log();
  if (show_fps) {
    int line = font_scale * font_cell_ht;
    int y0 = d3d_ht * 945 / 1000 - line;
    char text[96];
    __m128 p = cur_view_itm.r[3];
    int n = snprintf(text, sizeof text, "(%+07.2f %+07.2f %+07.2f)", getx(p), gety(p), getz(p));
    draw_text(text, n, line, y0, -1, 1, 0xffffffff);
    int s = world_clock_seconds();
    n = snprintf(text, sizeof text, "%3d : %02d", s / 60, s % 60);
    draw_text(text, n, line, y0 - 3 * line / 2, -1, 1, 0xffffffff);
  }
  if (cur_game_mode == dev_mode && getKeyState(VK_RBUTTON) && isMouseOver() && isAppActive) {
    char text[16];
    int deg = int(std::lround(acos(double(gety(sky_sun_dir))) * 180.0 / M_PI));
    int n = snprintf(text, sizeof text, "%3d", deg);
    draw_text(text, n, 0, d3d_ht, -1, 1, 0xffffffff);
  }
  // The graphs write into the text writer too: it must still be started.
  if (show_fps) draw_perf_stats();
  end_draw_text();
}

void render_dev_imgui() {
  ProfilerBlock b("render imgui", FRAME_BLOCK_COLOR);
  imgui_devtools_end_frame();
  set_shader(imgui_shader);
  const float toClip[4] = {2.0f / float(d3d_wd), -2.0f / float(d3d_ht), -1 - 0.5f / float(d3d_wd),
                           1 + 0.5f / float(d3d_ht)};
  set_vs_consts(16, toClip, 1);
  imgui_render();
}

}  // namespace

void before_render_scene() {
  ProfilerBlock b("before_render_scene", FRAME_BLOCK_COLOR);
  run_main_thread_tasks();
  if (show_loading_screen) return;
  if (use_dev_tools) {
    imgui_new_frame();
    // The tools' windows call the world script, whose VM the step's tasks use
    // (copying behaviour data among them) until the step ends.
    if (use_imgui_devtools) wait_for_step_tasks();
    imgui_devtools();
  } else {
    use_imgui_devtools = false;
    blockMouseInput(false);
    blockKeyboardInput(false);
  }
  if (cur_game_mode) cur_game_mode->beforeRender();
  run_main_thread_tasks();
}

void render_scene(float t) {
  ProfilerBlock b("render_scene", FRAME_BLOCK_COLOR);
  if (show_loading_screen) return render_loading_frame();
  loading_bg_grabbed = false;
  if (cur_game_mode) {
    ProfilerBlock g("render gamemode", FRAME_BLOCK_COLOR);
    cur_game_mode->render(t);
  }
  set_back_buffer_target();
  if (!cur_game_mode) clear_view_color(0xff000000);
  if (cur_game_mode) {
    ProfilerBlock g("render gamemode UI", FRAME_BLOCK_COLOR);
    cur_game_mode->renderUI(t);
  }
  debug_draw_shadow_map();
  draw_overlays();
  if (use_dev_tools) render_dev_imgui();
}

void render_splash() { draw_loading_screen(splash_text.buf, splash_progress); }

void scene_after_screen_resize() {
  postfx_after_screen_resize();
  update_font_scale();
  HeightmapRenderer::invalidate();
  common_fx_after_screen_resize();
}
