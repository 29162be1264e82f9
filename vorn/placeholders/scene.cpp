#include "scene.h"

#include "d3d_render.h"
#include "fontDraw.h"
#include "instLodParams.h"
#include "messageDraw.h"
#include "splash.h"
#include "mtask/multiTask.h"
#include "wrappedBox.h"

void init_scene() { check_wrapped_boxes(); }
void close_scene() { close_multi_task(); }
void wait_for_scene_update() {}
void start_scene_update(float) {}
void scene_periodic() { sweep_released_models(); }
void run_tasks_briefly() {}

void before_render_scene() {}
void render_scene(float) {
  set_back_buffer_target();
  clear_view_color(0xff000000);
  start_draw_text();
  draw_error_message();
  draw_visual_log();
  end_draw_text();
}
void render_splash() { render_basic_splash(); }
void scene_after_screen_resize() { update_font_scale(); }
