// A world state in saved games: its entities by class, every component
// element, the world script's saved globals, and the three state blocks.
//
// The writer works on any stream and always ends its script-data pass. The
// reader fills a freshly created state all or nothing: when it throws, the
// state holds no entity and empty pools, the class table is as it was, the id
// remap and the script-data pass are empty. When it returns, the script-data
// pass is still open for the game logic to finish (its globals and onLoaded).
#pragma once

#include "componentRecords.h"
#include "squirrel/sqbind_object.h"

// The world script's "get_savegame_globals" hook, from the world-script host.
sqbind::SqObject get_savegame_globals();

void serialize(GameObjWorldState& state, OutputStream& out);
void deserialize(GameObjWorldState& state, InputStream& in);
