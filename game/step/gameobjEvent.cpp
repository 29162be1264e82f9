#include "gameobjEvent.h"

#include <new>

#include "worldScriptVm.h"

GameObjEvent::GameObjEvent(sqbind::SqObject& o) : type(SCRIPT_VALUE), obj(o.obj) {
  if (o.vm) sq_addref(o.vm, &obj);
}

GameObjEvent::GameObjEvent(uint32_t t, uint32_t v) : type(t), value(v) {}

GameObjEvent::GameObjEvent(const char* n) : type(NAME) { new (&name) String(n); }

// A script value outliving its VM (closed between worlds) has nothing left to release.
GameObjEvent::~GameObjEvent() {
  if (type == SCRIPT_VALUE) {
    if (SQVM* vm = get_world_script_vm()) sq_release(vm, &obj);
    sq_resetobject(&obj);
  } else if (type == NAME) {
    name.~String();
  }
}
