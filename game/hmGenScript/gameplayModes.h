// The scratch VM and the gameplay-mode scan. A gameplay mode is any folder
// under "gameModes" whose "info.nut" leaves a table in `game_mode_info`; the
// scan runs every such script in the one scratch VM (apart from the world VM)
// and lists the tables sorted by their "sortOrder". The scratch VM also holds
// the saved-game info tables.
#pragma once

#include "squirrel/sqbind.h"

// Null while closed.
extern SQVM* scratch_vm;

// Closes an open one first; the math and string libraries in its root table.
void init_scratch_vm();
void close_scratch_vm();
// The info table of the mode in folder `name` (null when it has none), read
// from its own file, apart from the world script that includes it.
sqbind::SqObject read_gameplay_mode(const char* name);
// A new array of the modes' info tables, each with "id" = its folder name.
sqbind::SqObject scan_gameplay_modes();
// Whether folder `name` of "gameModes" holds a mode's "info.nut", whether or
// not its script runs (a mode whose script fails is still that mode).
bool is_gameplay_mode(const char* name);
// Why `name` names no mode, naming the folders that do, into `text`.
const char* no_gameplay_mode_message(char (&text)[1024], const char* name);
// Appends value and releases it.
void append_to_script_array(SQVM* vm, const sqbind::SqObject& array, sqbind::SqObject value);
