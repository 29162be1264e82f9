#include "gameobjModule.h"

void (*render_gameobj_shadow_map)(float t) = nullptr;
bool use_visual_debug = false;
GameObjId local_player;
bool should_close_game_menu = false;
bool spells_ui_active = false;
int spell_selection_input = -1;
int spell_slot_selected = 0;
BaseGuiScreen* main_menu_screen = nullptr;
