// What the libraries linked here call of the program's scene, developer tools
// and effects drawing, for a test that never opens a device, a screen or the
// developer tools.
#include "commonFx.h"
#include "devTools.h"

bool use_imgui_devtools = false;
void check_generator_viewer_files() {}
void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void scene_after_screen_resize() {}
void render_common_solid_fx(float, float) {}
void render_common_fx(float, float) {}
