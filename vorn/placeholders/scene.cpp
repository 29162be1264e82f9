/*
 * Fixed answers whatever the slot: an empty name and a failed load.
 */
#include "scene.h"

TempString<260> get_saved_game_name(int) { return TempString<260>(""); }
bool load_saved_game(int) { return false; }
void init_warp_effect() {}
