// The constants the world-script set-up registers for the scripts: actor
// movement types, collision-mask bits of bodies and the terrain mark bits.
#pragma once

#include "gen/earthseaData.h"

struct SQVM;

// Actor::moveType.
enum : int { MOVE_STATIC = 0, MOVE_SURFACE = 1, MOVE_FLOAT = 2, MOVE_FLY = 3 };
// PhysBody selfMask and collMask bits.
enum : uint32_t { COLL_PLAYER = 1, COLL_ACTOR = 2, COLL_MISSILE = 4, COLL_FOLIAGE = 8, COLL_MANA = 16 };

struct GameObjScriptConstant {
  const char* name;
  int value;
};

#define QY_GAMEOBJ_SCRIPT_CONSTANT(name) {#name, int(name)}
inline constexpr GameObjScriptConstant gameobj_script_constants[] = {
    QY_GAMEOBJ_SCRIPT_CONSTANT(MOVE_STATIC),  QY_GAMEOBJ_SCRIPT_CONSTANT(MOVE_SURFACE),
    QY_GAMEOBJ_SCRIPT_CONSTANT(MOVE_FLOAT),   QY_GAMEOBJ_SCRIPT_CONSTANT(MOVE_FLY),
    QY_GAMEOBJ_SCRIPT_CONSTANT(COLL_PLAYER),  QY_GAMEOBJ_SCRIPT_CONSTANT(COLL_ACTOR),
    QY_GAMEOBJ_SCRIPT_CONSTANT(COLL_MISSILE), QY_GAMEOBJ_SCRIPT_CONSTANT(COLL_FOLIAGE),
    QY_GAMEOBJ_SCRIPT_CONSTANT(COLL_MANA),    QY_GAMEOBJ_SCRIPT_CONSTANT(MARK_OBJ),
    QY_GAMEOBJ_SCRIPT_CONSTANT(MARK_PLACE),   QY_GAMEOBJ_SCRIPT_CONSTANT(MARK_HOUSE),
    QY_GAMEOBJ_SCRIPT_CONSTANT(MARK_WATER),   QY_GAMEOBJ_SCRIPT_CONSTANT(MARK_PLACEMENT),
};
#undef QY_GAMEOBJ_SCRIPT_CONSTANT

// Registers every constant above in the VM's constant table.
void bind_gameobj_script_constants(SQVM* vm);
