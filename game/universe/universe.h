// The universe's script data: the universe table in the world-script VM (from
// the world script's generate_universe or a slot's "uni" file), its "worlds"
// array, and the running game's info table in the scratch VM. The world script
// sees the universe as its global "universe" and the entered world as
// "cur_world", and reaches the saved game through "save_game" and
// "leave_world".
#pragma once

#include "squirrel/sqbind_object.h"

extern sqbind::SqObject universe;
extern sqbind::SqObject worlds;
extern sqbind::SqObject cur_game_info;

// Registers the natives "save_game" and "leave_world" in the root table.
void bind_universe(SQVM* vm);
// Takes "worlds" from the universe and publishes the global "universe"; a
// "worlds" that cannot be read throws the binding's error.
void fetch_universe_data();
// Throws the binding's error when there is no universe (its script failed to
// make one), where its slots would be read.
void need_universe();
// Ends the stay in the current world: saves it and returns to the universe
// screen, or without a universe generates a new "game" world.
void leave_world();
// Drops the three tables and the world script's two globals; safe after either
// VM was closed.
void release_universe_data();
