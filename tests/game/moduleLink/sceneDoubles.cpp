// What the GUI runtime and the device layer call of the scene and the module,
// which these tests do not run.
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
void hide_tooltip() {}

// The terrain's view of the world, as the program gives it.
#include "gameWorld.h"
#include "gen/gameobjWorldState.h"

EarthseaData* cur_state_earthsea() { return cur_state ? cur_state->earthsea.data : nullptr; }
void spawn_water_vapor_fx(int, int, float, float) {}

// The scene's flag, which the wrap task sets.
bool tailTimingStarted = false;
