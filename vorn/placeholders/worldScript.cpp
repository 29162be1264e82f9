/*
 * World generation returns a null task, which callers must accept; the other functions are empty.
 */
#include "worldScript.h"

bool game_mode_has_saves = false;
MultiTask* do_generate_world(const char*) { return nullptr; }
void check_world_script_reload() {}
void init_world_script(const char*) {}
void close_world_script() {}
void init_scratch_vm() {}
void close_scratch_vm() {}
