// The world-generation script's VM, as the rest of the engine reaches it.
#pragma once

#include <cstdint>

#include "squirrel/sqbind_core.h"

// Null while that VM is closed.
SQVM* get_world_script_vm();
// Changes every time the VM is set: handles cached for one VM must not be used
// with the next, which may sit at the same address.
uint64_t world_script_vm_generation();
// Called by the world-script host when it opens or closes its VM (and by tests).
void set_world_script_vm(SQVM* vm);
