#include "worldScript.h"

MultiTask* do_generate_world(const char*) { return nullptr; }
void check_world_script_reload() {}
