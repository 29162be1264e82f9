#include "worldScriptVm.h"

namespace {
SQVM* world_script_vm = nullptr;
}

SQVM* get_world_script_vm() { return world_script_vm; }
void set_world_script_vm(SQVM* vm) { world_script_vm = vm; }
