#include "gameobjModule.h"

void (*render_gameobj_shadow_map)(float t) = nullptr;
bool use_visual_debug = false;
