// What the engine reads of the game-logic module: the shadow-caster entry
// (null: no casters; a placeholder the program sets from the bound table until
// the shadow maps call the table), and the module-state globals and the
// main-menu screen, which the module binding (game/moduleLink) defines.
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
