// The scratch VM and the gameplay-mode scan. A gameplay mode is any folder
// under "gameModes" whose "info.nut" leaves a table in `game_mode_info`; the
// scan runs every such script in the one scratch VM (apart from the world VM)
// and lists the tables sorted by their "sortOrder", logging why each other
// folder is left out. The scratch VM also holds the saved-game info tables.
#pragma once

#include "cont/qy_string.h"
#include "squirrel/sqbind.h"

// Null while closed.
extern SQVM* scratch_vm;
// The main menu's background world: a mode, but none a player starts.
inline constexpr char main_menu_mode_id[] = "mainMenu";

// Closes an open one first; the math and string libraries in its root table.
void init_scratch_vm();
void close_scratch_vm();
// The info table of the mode in folder `name` (null when it has none, with
// why in `why`: the script's error with its place), read from its own file,
// apart from the world script that includes it.
sqbind::SqObject read_gameplay_mode(const char* name, String* why = nullptr);
// A new array of the modes' info tables, each with "id" = its folder name.
sqbind::SqObject scan_gameplay_modes();
// `reason`, then the modes a player can start (those of the list but the
// main menu's), into `text`.
const char* with_gameplay_modes(char (&text)[1024], const char* reason);
// Why the mode `name` can't be started (none of that name, the main menu's,
// one whose script fails), naming those that can, into `text`; null when it can.
const char* gameplay_mode_refusal(char (&text)[1024], const char* name);
// Appends value and releases it.
void append_to_script_array(SQVM* vm, const sqbind::SqObject& array, sqbind::SqObject value);
