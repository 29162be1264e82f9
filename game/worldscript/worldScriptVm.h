// The world-generation script's VM, as the rest of the engine reaches it.
#pragma once

#include "squirrel/sqbind_core.h"

// Null while that VM is closed.
SQVM* get_world_script_vm();
// Called by the world-script host when it opens or closes its VM (and by tests).
void set_world_script_vm(SQVM* vm);
