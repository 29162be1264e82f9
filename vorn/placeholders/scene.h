// Placeholders for what the renderer calls of the scene (subsystem 8) until the
// scene provides them: the frame hooks, the splash and the resize hook.
#pragma once

void before_render_scene();
void render_scene(float t);
void render_splash();
void scene_after_screen_resize();
