// The builder's script clone hook.
#include "gen/gameobjScript.h"

#include "squirrel/sqbind_convert.h"

int GameObj::_cloned(SQVM* v) {
  GameObj* from = sqbind::getInstOrNull<GameObj>(v, 2);
  ASSERT(from);
  GameObj* copy = new GameObj(*from);
  // Makes the copy die with its script instance, even when native code owns the original.
  copy->scriptOwned = true;
  sqbind::init_instance(copy, v, &sqbind::releaseInstHook<GameObj>);
  return 0;
}
