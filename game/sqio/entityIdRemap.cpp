/*
 * Writes entity ids unchanged and translates them on loading through loadedEntityMap; zero stays
 * zero, and an id without an entry becomes zero with a warning.
 */
#include "entityIdRemap.h"

#include "misc/qy_fatal.h"

EntityIdMap loadedEntityMap;

void serialize(GameObjId id, OutputStream& out) { out.put(id.id); }

void deserialize(GameObjId& id, InputStream& in) {
  uint32_t saved;
  in.get(saved);
  id = 0;
  if (saved == 0) return;
  auto found = loadedEntityMap.find(saved);
  if (found != loadedEntityMap.end()) {
    id = found->second;
    return;
  }
  debug("warning: invalid entity id #%u loaded at %X", saved, unsigned(in.tell()));
}
