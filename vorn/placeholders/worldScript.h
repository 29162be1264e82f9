// Placeholders for the world-script host and the scratch VM (heightmap world)
// until they provide them: generating a world with the current gameplay mode's
// script (no task here, so nothing is generated), the once-a-second reload
// check, opening and closing a gameplay mode's world script (no mode: none
// keeps saved games) and the scratch VM. Each does nothing. The world-script
// host deletes this file and its .cpp.
#pragma once

class MultiTask;

extern bool game_mode_has_saves;
MultiTask* do_generate_world(const char* name);
void check_world_script_reload();
void init_world_script(const char* modeName);
void close_world_script();
void init_scratch_vm();
void close_scratch_vm();
