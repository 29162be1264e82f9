// Placeholders for the world-script host (heightmap world) until it provides
// them: generating a world with the current gameplay mode's script (no task
// here, so nothing is generated) and the once-a-second reload check (nothing to
// check). The world-script host deletes this file and its .cpp.
#pragma once

class MultiTask;

MultiTask* do_generate_world(const char* name);
void check_world_script_reload();
