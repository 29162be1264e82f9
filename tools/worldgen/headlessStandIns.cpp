// A headless world has no scene, window, device, developer tools or game-logic
// module: what the libraries it links call of them does nothing here.
#include "commonFx.h"
#include "devTools.h"
#include "moduleBinding.h"

bool use_imgui_devtools = false;
void check_generator_viewer_files() {}
void render_common_solid_fx(float, float) {}
void render_common_fx(float, float) {}
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
void spawn_water_vapor_fx(int, int, float, float) {}
// The universe's script natives and a reload's save of a new universe: the
// tool keeps no saved games.
bool save_game() { return false; }
void leave_world() {}
void save_new_universe() {}
