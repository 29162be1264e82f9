// How the game-object types meet scripts: their script class names and who frees
// the native object when a script instance dies.
//   GameObj: a builder; deleted with its instance only when a script made it.
//   GameObj_Stored: each push hands the script its own heap copy of the handle; a
//   scripted behaviour's handle kept past its call reads as removed.
//   GameObjWorldState and the components: the native side owns them (a builder's
//   components live as long as the builder, a state's until rows are added or
//   removed); a component kept longer is detached and its use is a script error.
#pragma once

#include "gen/gameobjWorldState.h"
#include "squirrel/sqbind_tags.h"

SQBIND_CLASS(GameObj, "GameObj", OwnedWhenFlagged);
SQBIND_CLASS(GameObj_Stored, "GameObj_Stored", Owned);
SQBIND_CLASS(GameObjWorldState, "GameObjWorldState", NativeOwned);

#define QY_COMPONENT_TAG_C(N, ...) SQBIND_CLASS(N, #N, NativeOwned);
QY_GAMEOBJ_COMPONENTS(QY_COMPONENT_TAG_C, QY_NOTHING_F, QY_NOTHING_E)
#undef QY_COMPONENT_TAG_C
