// Placeholders for what the engine reads of the game-logic module until the
// game-object world's module binding provides the bound entries and the
// exported module-state globals: the shadow-caster entry (null: no casters),
// the debug-visualisation switch, the local player (0: none), the menu and
// spells-interface flags and the main-menu screen (null). That binding deletes
// this file and its .cpp.
#pragma once

#include "ecs/qy_entityId.h"

class BaseGuiScreen;

extern void (*render_gameobj_shadow_map)(float t);
extern bool use_visual_debug;
extern GameObjId local_player;
extern bool should_close_game_menu;
extern bool spells_ui_active;
extern int spell_selection_input;  // -1: none; the play mode consumes it
extern int spell_slot_selected;
extern BaseGuiScreen* main_menu_screen;
