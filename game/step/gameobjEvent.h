// An event for the game-logic module: a type word and a payload whose meaning
// follows the type. Type 0 holds a script value (one reference in the
// world-script VM), type 1 a copy of a name, any other type a plain value. The
// executable posts types 3 and 4 itself; what each type means is the module's.
// Events live on the shared heap and belong to whoever holds the pointer.
#pragma once

#include <cstdint>

#include "cont/qy_string.h"
#include "ecs/qy_componentAlloc.h"
#include "squirrel/sqbind_object.h"

struct GameObjEvent : EngineHeapAlloc {
  enum : uint32_t { SCRIPT_VALUE = 0, NAME = 1 };

  uint32_t type;
  union {
    HSQOBJECT obj;   // type 0
    String name;     // type 1
    uint32_t value;  // other types
  };

  explicit GameObjEvent(sqbind::SqObject& o);
  GameObjEvent(uint32_t type, uint32_t value);
  explicit GameObjEvent(const char* name);
  GameObjEvent(const GameObjEvent&) = delete;
  GameObjEvent& operator=(const GameObjEvent&) = delete;
  ~GameObjEvent();
};
static_assert(sizeof(GameObjEvent) == 24);
