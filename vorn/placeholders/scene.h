// Placeholders for the parts of the scene (subsystem 8) not built yet: start-up
// and shutdown, the frame hooks, the splash, the resize hook and the world draw
// of the modes. The step driver is the scene's own (game/scene). Each does
// nothing, except that `close_scene` stops the task system, which start-up
// started and nothing else would stop, `render_scene` draws a black frame with
// the error bar and the visual log (so failed reloads show), `init_scene` runs
// the wrapped-box self-test and loads the key bindings, `render_splash` draws
// the plain loading screen and `scene_after_screen_resize` rescales the bitmap
// font. ImGui lives from `init_scene` to `close_scene`; with developer keys on
// each frame shows a small developer window over the black frame. The scene
// deletes this file and its .cpp.
#pragma once

#include "stepDriver.h"

void init_scene();
void close_scene();

void before_render_scene();
void render_scene(float t);
void render_splash();
void scene_after_screen_resize();
void render_world(float t);
