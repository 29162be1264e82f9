// Placeholders for the common effects' rendering (world rendering) until it
// provides them: the solid and transparent effect draws of the world draw,
// their start-up and the resize hook. Each does nothing here. The effects
// renderer deletes this file and its .cpp.
#pragma once

void init_common_fx();
void common_fx_after_screen_resize();
void render_common_solid_fx(float t, float ik);
void render_common_fx(float t, float ik);
