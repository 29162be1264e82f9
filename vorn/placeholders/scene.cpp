#include "scene.h"

#include "font.h"
#include "splash.h"
#include "mtask/multiTask.h"

void init_scene() {}
void close_scene() { close_multi_task(); }
void wait_for_scene_update() {}
void start_scene_update(float) {}
void scene_periodic() {}
void run_tasks_briefly() {}

void before_render_scene() {}
void render_scene(float) {}
void render_splash() { render_basic_splash(); }
void scene_after_screen_resize() { update_font_scale(); }
