// What the device tests' fixture provides, for the tests without a device:
// the renderer's frame hooks (no frame is drawn), the module's caster slot and
// the ImGui script binding.
#include "gameobjModule.h"
#include "scriptHost.h"

void before_render_scene() {}
void render_scene(float) {}
void render_splash() {}
void (*render_gameobj_shadow_map)(float) = nullptr;
void bind_devtools_imgui(SQVM*) {}
void scene_after_screen_resize() {}
