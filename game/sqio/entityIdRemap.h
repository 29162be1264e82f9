// Entity ids in saved data: written as they are, read through the map from
// saved ids to the ids of the entities the load re-created.
#pragma once

#include <sparsehash/dense_hash_map>

#include "ecs/qy_entityId.h"
#include "misc/qy_streams.h"

struct EntityIdMap : google::dense_hash_map<uint32_t, uint32_t, IdHash> {
  EntityIdMap() {
    set_empty_key(0);
    set_deleted_key(1);
  }
};

// Filled by the world-state reader; empty outside a load.
extern EntityIdMap loadedEntityMap;

void serialize(GameObjId id, OutputStream& out);
// 0 stays 0; an id missing from the map is logged and read as 0.
void deserialize(GameObjId& id, InputStream& in);
