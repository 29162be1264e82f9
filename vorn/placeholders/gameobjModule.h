// Placeholders for what world rendering reads of the game-logic module until
// the game-object world's module binding provides the bound entries: the
// shadow-caster entry (null: no casters) and the debug-visualisation switch.
// That binding deletes this file and its .cpp.
#pragma once

extern void (*render_gameobj_shadow_map)(float t);
extern bool use_visual_debug;
