// What the renderer, the GUI runtime and the world-script host call of the
// scene and the game-logic module, for a test program that links them (through
// the sky, the key bindings and the common script library) but never opens a
// device or a screen.
#include "misc/qy_vec4.h"

struct PointCloud;

void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
// The instanced renderer's hook, which the generators' point-cloud export reaches.
void rebuild_pcloud_models(PointCloud*) {}
// The universe's script natives, which the saved games and the universe mode provide.
bool save_game() { return false; }
void leave_world() {}
