// Placeholders for the parts of the scene built later (saved games, the
// universe and the warp): what start-up calls of them. No slot holds a saved
// game; the warp effect has nothing to set up. The later parts of the scene
// delete this file and its .cpp.
#pragma once

#include "misc/qy_utils.h"

TempString<260> get_saved_game_name(int slot);  // empty: no saved game there
bool load_saved_game(int slot);                 // false: the error bar says why
void init_warp_effect();
