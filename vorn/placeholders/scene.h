// Placeholders for the parts of the scene built later (saved games, the
// universe, the main menu and the warp): what start-up calls of them. Without
// a main menu, `go_to_main_menu` leaves no mode current; no slot holds a saved
// game; the warp effect has nothing to set up. The later parts of the scene
// delete this file and its .cpp.
#pragma once

#include "misc/qy_utils.h"

void go_to_main_menu();
TempString<260> get_saved_game_name(int slot);  // empty: no saved game there
bool load_saved_game(int slot);                 // false: the error bar says why
void init_warp_effect();
