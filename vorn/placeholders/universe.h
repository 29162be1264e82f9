// Placeholders for the scene's universe and saved games until they exist: the
// two script tables they own (`universe` in the world VM, `cur_game_info` in
// the scratch VM), the universe natives and the universe's cached data. The
// scene deletes this file and its .cpp.
#pragma once

#include "squirrel/sqbind_object.h"

extern sqbind::SqObject universe;
extern sqbind::SqObject cur_game_info;

// Registers save_game and leave_world in the real universe; nothing here.
void bind_universe(SQVM* vm);
// Releases both tables.
void release_universe_data();
// Reads the universe's cached values from `universe`; nothing here.
void fetch_universe_data();
