// Writing a world state: types, classes and rows, the script globals, one
// block per component type, then the three state blocks.
#include "bufferedStreams.h"
#include "componentTypes.h"
#include "scriptData.h"
#include "worldStateSave.h"

namespace {

using Classes = GameObjWorldState;  // the class table's statics

struct Layout {
  DynArray<int> classes;  // with rows, ascending
  uint64_t types = 0;     // bit t: type t in use
  int compact[NUM_GAMEOBJ_COMPONENTS] = {};
};

Layout layout_of(GameObjWorldState& state) {
  Layout l;
  for (int c = 0; c < state.entities.size(); c++) {
    if (state.entities[c].num == 0) continue;
    l.classes.push(c);
    l.types |= Classes::classes[c].mask();
  }
  int k = 0;
  for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
    if (l.types >> t & 1) l.compact[t] = k++;
  return l;
}

void write_tables(const Layout& l, OutputStream& out) {
  out.put(uint8_t(__builtin_popcountll(l.types)));
  for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
    if (l.types >> t & 1) out.writeShortString(component_name(t));
  out.put(uint32_t(l.classes.size()));
  for (int c : l.classes) {
    const GameObjClass& rec = Classes::classes[c];
    out.put(uint8_t(rec.count()));
    for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
      if (rec.has(t)) out.put(uint8_t(l.compact[t]));
  }
}

// Each row's block positions, and per type the pool elements in block order.
void write_rows(GameObjWorldState& state, const Layout& l, DynArray<int>* blocks, OutputStream& out) {
  for (int c : l.classes) {
    const GameObjClass& rec = Classes::classes[c];
    EntityRowTable& table = state.entities[c];
    out.put(uint32_t(table.num));
    for (int r = 0; r < table.num; r++) {
      const uint32_t* row = table.row(r);
      out.put(row[0]);
      for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++) {
        if (!rec.has(t)) continue;
        out.put(uint32_t(blocks[t].size()));
        blocks[t].push(int(row[rec.column(t)]));
      }
    }
  }
}

void write_state_blocks(GameObjWorldState& state, OutputStream& out) {
  out.put(uint32_t(3));
  out.writeShortString("CollisionPairs");
  serialize(state.collisionPairs, out);
  out.writeShortString("Earthsea");
  serialize(state.earthsea, out);
  out.writeShortString("StateInfo");
  serialize(state.stateInfo, out);
}

// A script may queue objects and save in the same call; those objects are in
// no table yet, so the save fails instead of leaving them out.
void write_record(GameObjWorldState& state, OutputStream& out) {
  if (!state.toAdd.empty() || !state.toRemove.empty())
    throw OutputStream::Exception("objects are waiting to be added or removed", out.tell());
  Layout l = layout_of(state);
  write_tables(l, out);
  DynArray<int> blocks[NUM_GAMEOBJ_COMPONENTS];
  write_rows(state, l, blocks, out);
  sqbind::SqObject globals = get_savegame_globals();
  if (!globals.isTable()) throw OutputStream::Exception("Error getting script data to save", -1);
  save_script_data(globals, out);
  for (int t = 0; t < NUM_GAMEOBJ_COMPONENTS; t++)
    if (l.types >> t & 1) save_component_block(t, state, blocks[t], out);
  write_state_blocks(state, out);
}

}  // namespace

// A failed save ends its script-data pass too, so that the next save does
// not refer back to objects this one wrote.
void serialize(GameObjWorldState& state, OutputStream& out) {
  BufferedOutputStream buffered(out);
  try {
    write_record(state, buffered);
    buffered.flush();
  } catch (...) {
    abandon_script_data_pass();
    throw;
  }
  finish_saving_script_data(out);
}
