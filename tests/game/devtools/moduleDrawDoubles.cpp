// The module's caster slot and the ImGui script binding, for tests that have a
// device but no module.
#include "gameobjModule.h"
#include "scriptHost.h"

void (*render_gameobj_shadow_map)(float) = nullptr;
void bind_devtools_imgui(SQVM*) {}
