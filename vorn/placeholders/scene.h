// Placeholders for the scene (subsystem 8) until it provides them: the entry
// points of start-up, the main loop and shutdown, and what the renderer calls
// (the frame hooks, the splash and the resize hook). Each does nothing, except
// that `scene_periodic` frees released point-cloud models, `close_scene`
// stops the task system, which start-up started and nothing else would stop,
// `render_scene` draws a black frame with the error bar and the visual log (so
// failed reloads show), `init_scene` runs the wrapped-box self-test,
// `render_splash` draws the plain loading screen and
// `scene_after_screen_resize` rescales the bitmap font. ImGui lives from
// `init_scene` to `close_scene`; with developer keys on each frame shows a
// small developer window over the black frame. The scene deletes this file and
// its .cpp.
#pragma once

void init_scene();
void close_scene();
void wait_for_scene_update();
void start_scene_update(float dt);
void scene_periodic();
void run_tasks_briefly();

void before_render_scene();
void render_scene(float t);
void render_splash();
void scene_after_screen_resize();
