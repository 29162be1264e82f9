/*
 * Empty hooks: the effect draws ignore both of their arguments.
 */
#include "commonFx.h"

void init_common_fx() {}
void common_fx_after_screen_resize() {}
void render_common_solid_fx(float, float) {}
void render_common_fx(float, float) {}
