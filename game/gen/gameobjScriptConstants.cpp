/*
 * Walks the constant table, binding each name and value in the VM.
 */
#include "gen/gameobjScriptConstants.h"

#include "squirrel/sqbind.h"

void bind_gameobj_script_constants(SQVM* vm) {
  for (const GameObjScriptConstant& c : gameobj_script_constants) sqbind::bindConstant(vm, c.name, c.value);
}
