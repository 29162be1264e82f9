// Reading a world state. Everything read is checked before it is allocated,
// indexed or entered anywhere shared: the classes a record needs are added,
// and its rows stored, only once the whole record has been read.
#include <cstring>

#include "componentTypes.h"
#include "entityIdRemap.h"
#include "gen/gameobjFuncTable.h"
#include "saveCounts.h"
#include "scriptData.h"
#include "worldScriptVm.h"
#include "worldStateSave.h"

namespace {

using Classes = GameObjWorldState;

struct SavedClass {
  GameObjClass rec;
  DynArray<int> types;     // its component types in column order
  uint32_t rows = 0;
  DynArray<uint32_t> words;  // rows of 1 + n words: the new id, then block positions
};

struct Record {
  DynArray<int> types;  // by compact index
  DynArray<SavedClass> classes;
  uint32_t holders[NUM_GAMEOBJ_COMPONENTS] = {};  // rows holding each type
  StateInfo info;
};

void read_types(InputStream& in, Record& r) {
  uint8_t n;
  in.get(n);
  if (n > NUM_GAMEOBJ_COMPONENTS) throw_load(in, "component type count %u above %d", n, NUM_GAMEOBJ_COMPONENTS);
  char name[256];
  for (int i = 0; i < n; i++) {
    int t = find_component(in.getShortString(name));
    if (t < 0) throw_load(in, "Unknown component %s", name);
    if (!r.types.empty() && t <= r.types.back()) throw_load(in, "component %s out of order", name);
    r.types.push(t);
  }
}

// Class `i` of the record, after the ones before it.
void read_class(InputStream& in, Record& r, int i) {
  SavedClass& c = r.classes[i];
  uint8_t n;
  in.get(n);
  if (n > r.types.size()) throw_load(in, "entity class of %u components, only %d types", n, r.types.size());
  uint64_t bits = 0;
  int last = -1;
  for (int j = 0; j < n; j++) {
    uint8_t k;
    in.get(k);
    if (k >= r.types.size()) throw_load(in, "component index %u not below %d", k, r.types.size());
    if (k <= last) throw_load(in, "component indices of an entity class out of order");
    last = k;
    bits |= uint64_t(1) << r.types[k];
    c.types.push(r.types[k]);
  }
  c.rec.createFromBits(bits);
  for (int j = 0; j < i; j++)
    if (r.classes[j].rec == c.rec) throw_load(in, "entity class repeated");
}

void read_classes(InputStream& in, Record& r) {
  uint32_t n = read_count(in, Classes::MAX_CLASSES, 1, "entity class count");
  r.classes.resize(int(n));
  for (int i = 0; i < r.classes.size(); i++) read_class(in, r, i);
}

// A class's rows as saved; each row's first word is its saved id.
void read_rows(InputStream& in, Record& r, SavedClass& c) {
  int width = 1 + c.types.size();
  c.rows = read_count(in, MAX_ROWS_PER_CLASS - 1, 4 * width, "entity count");
  if (c.rows == 0) throw_load(in, "entity class without entities");
  int start = in.tell();
  // Read straight into raw slots: zero-filling them first cost a pass over every row.
  int count = int(c.rows) * width;
  c.words.reserve(count);
  in.read(c.words.data, count * 4);
  c.words.num = count;
  for (uint32_t row = 0; row < c.rows; row++)
    if (c.words[int(row) * width] <= 1) throw InputStream::Exception("invalid saved entity id", start + int(row) * width * 4);
  for (int t : c.types) r.holders[t] += c.rows;
}

// Every row gets its new id before any field is read, so that every id field
// resolves, a reference to a later row too; the map is sized once for all.
void assign_ids(Record& r) {
  size_t total = 0;
  for (const SavedClass& c : r.classes) total += c.rows;
  loadedEntityMap.resize(total);
  for (SavedClass& c : r.classes) {
    int width = 1 + c.types.size();
    uint32_t fresh = Classes::newEntityIds(c.rows);
    for (uint32_t row = 0; row < c.rows; row++, fresh++) {
      uint32_t& id = c.words[int(row) * width];
      loadedEntityMap[id] = fresh;
      id = fresh;
    }
  }
}

// Calls f with the block position of each row holding the type, in row order.
template <class F>
void each_position(const Record& r, int type, F f) {
  for (const SavedClass& c : r.classes) {
    int width = 1 + c.types.size();
    for (int j = 0; j < c.types.size(); j++) {
      if (c.types[j] != type) continue;
      const uint32_t* pos = c.words.data + 1 + j;
      for (uint32_t row = 0; row < c.rows; row++, pos += width) f(*pos);
    }
  }
}

// Whether the rows name the block's elements 0, 1, 2 ... in row order, as a
// writer does; then each one is named once and, all n being named, below n.
bool in_block_order(const Record& r, int type) {
  uint32_t next = 0;
  bool ordered = true;
  each_position(r, type, [&](uint32_t pos) { ordered &= pos == next++; });
  return ordered;
}

// Every row holding the type names a distinct element below the block's count.
void check_block(InputStream& in, const Record& r, int type, uint32_t n) {
  if (n != r.holders[type])
    throw_load(in, "%s block of %u elements, %u entities hold one", component_name(type), n, r.holders[type]);
  if (in_block_order(r, type)) return;
  DynArray<uint32_t> used;
  used.resize(int((n + 31) / 32));
  used.zeroFill();
  each_position(r, type, [&](uint32_t pos) {
    if (pos >= n) throw_load(in, "%s element %u not below %u", component_name(type), pos, n);
    uint32_t& word = used[int(pos / 32)];
    if (word >> (pos & 31) & 1) throw_load(in, "%s element %u held twice", component_name(type), pos);
    word |= 1u << (pos & 31);
  });
}

void read_blocks(InputStream& in, const Record& r, GameObjWorldState& state) {
  for (int type : r.types) {
    uint32_t n;
    in.get(n);
    check_block(in, r, type, n);
    load_component_block(type, state, n, in);
  }
}

void read_state_blocks(InputStream& in, Record& r, GameObjWorldState& state) {
  static const char* const kNames[] = {"CollisionPairs", "Earthsea", "StateInfo"};
  uint32_t n;
  in.get(n);
  if (n != 3) throw_load(in, "%u state components, expected 3", n);
  bool seen[3] = {};
  char name[256];
  for (int i = 0; i < 3; i++) {
    in.getShortString(name);
    int k = 0;
    while (k < 3 && strcmp(name, kNames[k])) k++;
    if (k == 3) throw_load(in, "Unknown state component %s", name);
    if (seen[k]) throw_load(in, "state component %s repeated", name);
    seen[k] = true;
    if (k == 0) deserialize(state.collisionPairs, in);
    if (k == 1) deserialize(state.earthsea, in);
    if (k == 2) deserialize(r.info, in);
  }
}

void read_globals(InputStream& in) {
  HSQOBJECT raw;
  deserialize(raw, in);
  sq_release(get_world_script_vm(), &raw);  // the pass's object table keeps it
}

// The classes the record needs, found or added; none is added when they do
// not all fit.
DynArray<uint32_t> add_classes(InputStream& in, const Record& r) {
  uint32_t have = Classes::numClasses.load(std::memory_order_acquire);
  uint32_t missing = 0;
  for (const SavedClass& c : r.classes) {
    bool found = false;
    for (uint32_t i = 0; i < have && !found; i++) found = Classes::classes[i] == c.rec;
    missing += !found;
  }
  if (have + missing > Classes::MAX_CLASSES)
    throw_load(in, "the record's entity classes do not fit: %u exist, %u more needed", have, missing);
  DynArray<uint32_t> index;
  for (const SavedClass& c : r.classes) index.push(Classes::addClass(c.rec));
  return index;
}

void store_rows(GameObjWorldState& state, const Record& r, const DynArray<uint32_t>& index) {
  int old = state.entities.size();
  int total = int(Classes::numClasses.load(std::memory_order_acquire));
  if (total > old) state.entities.resize(total);
  for (int t = old; t < total; t++) state.entities[t].init(4 * (1 + Classes::classes[t].count()));
  for (int i = 0; i < r.classes.size(); i++) {
    const SavedClass& c = r.classes[i];
    EntityRowTable& table = state.entities[int(index[i])];
    if (!table.rowSize) table.init(4 * (1 + c.types.size()));
    table.resizeForLoad(int32_t(c.rows));
    memcpy(table.data, c.words.data, size_t(c.words.size()) * 4);
  }
  state.rebuildEntityMap();
}

void read_record(GameObjWorldState& state, InputStream& in) {
  Record r;
  read_types(in, r);
  read_classes(in, r);
  for (SavedClass& c : r.classes) read_rows(in, r, c);
  assign_ids(r);
  read_globals(in);
  read_blocks(in, r, state);
  read_state_blocks(in, r, state);
  DynArray<uint32_t> index = add_classes(in, r);
  store_rows(state, r, index);
  state.stateInfo.time = r.info.time;
  state.stateInfo.unownedMana = r.info.unownedMana;
}

}  // namespace

void deserialize(GameObjWorldState& state, InputStream& in) {
  ASSERT(state.entityMap.empty());
  ASSERT(loadedEntityMap.empty());
  try {
    read_record(state, in);
  } catch (...) {
    clear_component_pools(state);
    loadedEntityMap.clear();
    abandon_script_data_pass();
    throw;
  }
  if (auto loaded = gameobj_func_table.on_GameObjWorldState_loaded) loaded(&state);
  loadedEntityMap.clear();
}
