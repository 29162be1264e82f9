// How the game-object types meet scripts: their script class names and who frees
// the native object when a script instance dies.
//   GameObj: a builder; deleted with its instance only when a script clone made it.
//   GameObj_Stored: each push hands the script its own heap copy of the handle.
//   GameObjWorldState: the native side owns the state.
#pragma once

#include "gen/gameobjWorldState.h"
#include "squirrel/sqbind_tags.h"

SQBIND_CLASS(GameObj, "GameObj", OwnedWhenFlagged);
SQBIND_CLASS(GameObj_Stored, "GameObj_Stored", Owned);
SQBIND_CLASS(GameObjWorldState, "GameObjWorldState", NativeOwned);
